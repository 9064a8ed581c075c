#include "tests/support/control/RecordingControl.h"

namespace {
// A dispatch interface that is not the control's default interface.
class PlainDispatch : public IDispatch {
public:
    HRESULT GetProperty(int, QVariant*, ExcepInfo*) override { return DISP_E_MEMBERNOTFOUND; }
};
}  // namespace

void RecordingControl::Fire(int dispId, const QVariantList& args) {
    if (sink_) sink_->Invoke(dispId, args);
}

QStringList RecordingControl::SpokenTexts() const {
    QStringList texts;
    for (const QString& call : calls) {
        if (call.startsWith(QLatin1String("Speak:"))) texts << call.mid(6);
    }
    return texts;
}

HRESULT RecordingControl::Load(const QByteArray& controlData) {
    calls << QStringLiteral("Load");
    if (Failed(loadResult)) return loadResult;
    loadedData = controlData;
    return S_OK;
}

HRESULT RecordingControl::InitNew() {
    calls << QStringLiteral("InitNew");
    return loadResult;
}

HRESULT RecordingControl::Advise(IEventSink* sink) {
    sink_ = sink;
    return S_OK;
}

void RecordingControl::Unadvise() {
    sink_ = nullptr;
}

std::shared_ptr<IDispatch> RecordingControl::DefaultDispatch() {
    if (noDispatch) return nullptr;
    if (refusesTextToSpeech) return std::make_shared<PlainDispatch>();
    return std::static_pointer_cast<ITextToSpeech>(shared_from_this());
}

HRESULT RecordingControl::GetProperty(int dispId, QVariant* result, ExcepInfo* excepInfo) {
    calls << QStringLiteral("GetProperty:%1").arg(dispId);
    if (dispId != DISPID_EngineCount) return DISP_E_MEMBERNOTFOUND;
    if (engineCountResult == DISP_E_EXCEPTION) *excepInfo = engineCountException;
    if (engineCountResult != S_OK) return engineCountResult;
    *result = engineCount;
    return S_OK;
}

HRESULT RecordingControl::Speak(const QString& text) {
    calls << QStringLiteral("Speak:") + text;
    return S_OK;
}

HRESULT RecordingControl::StopSpeaking() {
    calls << QStringLiteral("StopSpeaking");
    return S_OK;
}

HRESULT RecordingControl::Select(int index) {
    calls << QStringLiteral("Select:%1").arg(index);
    return S_OK;
}

HRESULT RecordingControl::Speaker(int index, QString* name) {
    calls << QStringLiteral("Speaker:%1").arg(index);
    const HRESULT hr = speakerResult(index);
    if (index >= 0 && index < speakerNames.size()) *name = speakerNames.at(index);
    return hr;
}

ScopedControlClass::ScopedControlClass(std::shared_ptr<RecordingControl> control,
                                       HRESULT creationResult) {
    ControlClassFactory::Register(CLSID_TextToSpeech, [this, control, creationResult](
                                                          std::shared_ptr<IControlObject>* object) {
        ++creations;
        if (Failed(creationResult)) return creationResult;
        *object = control;
        return S_OK;
    });
}

ScopedControlClass::~ScopedControlClass() {
    ControlClassFactory::Unregister(CLSID_TextToSpeech);
}
