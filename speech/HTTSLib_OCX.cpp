/*
 * Forwards speech calls to a hosted text-to-speech control and turns the control's numbered events
 * into calls of the host's handlers. Speak, StopSpeaking, Select and Speaker each fetch the
 * interface through GetDefaultInterface, which obtains it on first use and keeps it in intf_.
 * PrepareSpeech deliberately bypasses that path and parks its list in pendingHint_ until
 * CreateControl has run. Optional abilities are found by casting the interface at the time of the
 * call.
 */
#include "speech/HTTSLib_OCX.h"

#include "platform/OleChecks.h"

namespace {
// The order matters: an entry's position is the slot InvokeEvent switches on, so DISPID_Visual at
// index 6 arrives as case 6.
const int EventDispIDs[7] = {DISPID_ClickIn,         DISPID_ClickOut,     DISPID_AttribChanged,
                             DISPID_SpeakingStarted, DISPID_SpeakingDone, DISPID_Speak,
                             DISPID_Visual};

// The control data that the window stores for its speech control: the saved state's first
// word and the control's extent of 49 × 49 pixels in hundredths of a millimetre.
const QByteArray kStoredControlData("\x02\x02\x00\x00\x10\x05\x00\x00\x10\x05\x00\x00", 12);
}  // namespace

const TControlData TTextToSpeech::CControlData = {
    CLSID_TextToSpeech, DIID__TextToSpeechEvents, 7, EventDispIDs, 0, 300,
};

TTextToSpeech::TTextToSpeech(QObject* owner) : TOleControl(owner, CControlData) {
    SetControlData(kStoredControlData);
}

TTextToSpeech::~TTextToSpeech() {
    // Gives up this reference before the base class destructor runs.
    intf_.reset();
}

void TTextToSpeech::CreateControl() {
    if (intf_) return;
    const std::shared_ptr<IDispatch> dispatch = DefaultDispatch();
    OleAssertCheck(dispatch != nullptr, "DefaultDispatch", __FILE__, __LINE__);
    intf_ = std::dynamic_pointer_cast<ITextToSpeech>(dispatch);
    // The exchange empties pendingHint_ before the call, so the hint is handed over once. If the
    // cast above gave null, PrepareSpeech stores it again for the next attempt.
    if (pendingHint_) PrepareSpeech(*std::exchange(pendingHint_, std::nullopt));
}

void TTextToSpeech::PrepareSpeech(const QList<ExpectedSpeech>& expected) {
    if (!intf_) {
        // Only the latest hint is kept; an empty list also counts and replaces an earlier one.
        pendingHint_ = expected;
        return;
    }
    if (const auto preparation = std::dynamic_pointer_cast<ISpeechPreparation>(intf_)) {
        preparation->PrepareSpeech(expected);
    }
}

std::shared_ptr<ITextToSpeech> TTextToSpeech::GetDefaultInterface() {
    CreateControl();
    return intf_;
}

void TTextToSpeech::Speak(const QString& text, int copies) {
    const std::shared_ptr<ITextToSpeech> intf = GetDefaultInterface();
    OLE_ASSERT_CHECK(intf != 0);
    if (!intf) return;
    const auto speakCopies = std::dynamic_pointer_cast<ISpeechCopies>(intf);
    // A single copy goes through plain Speak even when the control offers SpeakCopies.
    if (copies > 1 && speakCopies) {
        speakCopies->SpeakCopies(text, copies);
    } else {
        intf->Speak(text);
    }
}

void TTextToSpeech::StopSpeaking() {
    const std::shared_ptr<ITextToSpeech> intf = GetDefaultInterface();
    OLE_ASSERT_CHECK(intf != 0);
    if (intf) intf->StopSpeaking();
}

void TTextToSpeech::Select(int index) {
    const std::shared_ptr<ITextToSpeech> intf = GetDefaultInterface();
    OLE_ASSERT_CHECK(intf != 0);
    if (intf) intf->Select(index);
}

QString TTextToSpeech::Speaker(int index) {
    const std::shared_ptr<ITextToSpeech> intf = GetDefaultInterface();
    OLE_ASSERT_CHECK(intf != 0);
    QString pVal;
    // The check names the call as the binding has always written it.
    if (intf) {
        OleResultCheck(intf->Speaker(index, &pVal), "this->Speaker(index, (BSTR*)&pVal)", __FILE__,
                       __LINE__);
    }
    return pVal;
}

void TTextToSpeech::InvokeEvent(int slot, const QVariantList& args) {
    // An argument the event did not bring reads as an invalid QVariant, which converts to 0 or an
    // empty string.
    auto arg = [&args](int i) { return i < args.size() ? args.at(i) : QVariant(); };
    switch (slot) {
        case 0:
            if (OnClickIn) OnClickIn(this, arg(0).toInt(), arg(1).toInt());
            break;
        case 1:
            if (OnClickOut) OnClickOut(this, arg(0).toInt(), arg(1).toInt());
            break;
        case 2:
            if (OnAttribChanged) OnAttribChanged(this, arg(0).toInt());
            break;
        case 3:
            if (OnSpeakingStarted) OnSpeakingStarted(this);
            break;
        case 4:
            if (OnSpeakingDone) OnSpeakingDone(this);
            break;
        case 5:
            if (OnSpeak) OnSpeak(this, arg(0).toString(), arg(1).toString(), arg(2).toInt());
            break;
        case 6:
            if (OnVisual) {
                // Keeps the low 16 bits as a signed value, so 65535 becomes -1; argument 2, the
                // hints, stays 32 bits wide.
                auto s16 = [&](int i) { return static_cast<qint16>(arg(i).toInt()); };
                OnVisual(this, {s16(0), s16(1), arg(2).toInt(), s16(3), s16(4), s16(5), s16(6),
                                s16(7), s16(8), s16(9), s16(10)});
            }
            break;
        default:
            break;
    }
}
