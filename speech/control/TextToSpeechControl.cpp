#include "TextToSpeechControl.h"

#include <QtEndian>

#include "ClassFactory.h"
#include "EspeakEngine.h"
#include "OpenJTalkEngine.h"
#include "QtAudioOutput.h"
#include "SynthesisWorker.h"
#include "UtterancePlayer.h"

namespace {

std::vector<std::shared_ptr<SpeechEngine>> InstalledEngines() {
    return {std::make_shared<OpenJTalkEngine>(OpenJTalkConfig{}),
            std::make_shared<EspeakEngine>(EspeakConfig{})};
}

}  // namespace

HRESULT TextToSpeechControl::Create(const TextToSpeechControlConfig& config,
                                    std::shared_ptr<IControlObject>* object) {
    EngineModes modes(config.engines ? config.engines() : InstalledEngines());
    if (modes.IsEmpty()) return REGDB_E_CLASSNOTREG;
    std::unique_ptr<AudioOutput> output =
        config.audioOutput ? config.audioOutput() : std::make_unique<QtAudioOutput>();
    *object = std::make_shared<TextToSpeechControl>(std::move(modes), std::move(output));
    return S_OK;
}

TextToSpeechControl::TextToSpeechControl(EngineModes modes, std::unique_ptr<AudioOutput> output)
    : modes_(std::move(modes)),
      player_(std::make_unique<UtterancePlayer>(std::move(output))),
      worker_(std::make_unique<SynthesisWorker>()) {
    QObject::connect(player_.get(), &UtterancePlayer::speakingStarted, player_.get(),
                     [this] { Fire(DISPID_SpeakingStarted); });
    QObject::connect(player_.get(), &UtterancePlayer::speakingDone, player_.get(),
                     [this] { Fire(DISPID_SpeakingDone); });
}

TextToSpeechControl::~TextToSpeechControl() {
    sink_ = nullptr;
    player_->Stop();
    // The worker goes first, while the player it hands audio to still exists.
    worker_.reset();
    player_.reset();
}

HRESULT TextToSpeechControl::Load(const QByteArray& controlData) {
    controlData_ = controlData;
    if (controlData.size() >= 12) {
        const char* bytes = controlData.constData();
        stateWord_ = qFromLittleEndian<quint32>(bytes);
        extent_ = QSize(qFromLittleEndian<qint32>(bytes + 4), qFromLittleEndian<qint32>(bytes + 8));
    }
    return S_OK;
}

HRESULT TextToSpeechControl::InitNew() {
    controlData_.clear();
    return S_OK;
}

HRESULT TextToSpeechControl::Advise(IEventSink* sink) {
    sink_ = sink;
    return S_OK;
}

void TextToSpeechControl::Unadvise() {
    sink_ = nullptr;
}

std::shared_ptr<IDispatch> TextToSpeechControl::DefaultDispatch() {
    return std::static_pointer_cast<ITextToSpeech>(shared_from_this());
}

HRESULT TextToSpeechControl::GetProperty(int dispId, QVariant* result, ExcepInfo*) {
    if (dispId != DISPID_EngineCount) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    *result = modes_.Count();
    return S_OK;
}

HRESULT TextToSpeechControl::Speak(const QString& text) {
    if (text.isEmpty()) return S_OK;
    const auto utterance = std::make_shared<Utterance>(modes_.At(selected_), text);
    player_->Play(utterance);
    worker_->Submit(utterance);
    return S_OK;
}

HRESULT TextToSpeechControl::StopSpeaking() {
    player_->Stop();
    return S_OK;
}

HRESULT TextToSpeechControl::Select(int index) {
    if (!modes_.Contains(index)) return E_INVALIDARG;
    selected_ = index;
    return S_OK;
}

HRESULT TextToSpeechControl::Speaker(int index, QString* name) {
    if (!name) return E_POINTER;
    if (!modes_.Contains(index)) return E_INVALIDARG;
    *name = modes_.At(index).speakerName;
    return S_OK;
}

void TextToSpeechControl::Fire(int dispId) {
    if (sink_) sink_->Invoke(dispId, {});
}

void RegisterTextToSpeechControl(TextToSpeechControlConfig config) {
    ControlClassFactory::Register(
        CLSID_TextToSpeech, [config = std::move(config)](std::shared_ptr<IControlObject>* object) {
            return TextToSpeechControl::Create(config, object);
        });
}
