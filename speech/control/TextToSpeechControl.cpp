#include "speech/control/TextToSpeechControl.h"

#include "platform/ClassFactory.h"
#include "speech/audio/PulseAudioOutput.h"
#include "speech/control/SynthesisWorkers.h"
#include "speech/control/UtteranceCache.h"
#include "speech/control/UtterancePlayer.h"
#include "speech/engines/InstalledEngines.h"

namespace {

// The texts expected (the next card, the last one, the announcement), and the few heard last
// besides, for a double-click on a card heard lately. A card read twice is about a megabyte of
// audio.
constexpr std::size_t kKeptUtterances = 8;

}  // namespace

HRESULT TextToSpeechControl::Create(const TextToSpeechControlConfig& config,
                                    std::shared_ptr<IControlObject>* object) {
    EngineModes modes(config.engines ? config.engines() : InstalledEngines());
    if (modes.IsEmpty()) return REGDB_E_CLASSNOTREG;
    std::unique_ptr<AudioOutput> output =
        config.audioOutput ? config.audioOutput() : std::make_unique<PulseAudioOutput>();
    *object = std::make_shared<TextToSpeechControl>(std::move(modes), std::move(output));
    return S_OK;
}

TextToSpeechControl::TextToSpeechControl(EngineModes modes, std::unique_ptr<AudioOutput> output)
    : modes_(std::move(modes)),
      cache_(std::make_unique<UtteranceCache>(kKeptUtterances)),
      player_(std::make_unique<UtterancePlayer>(std::move(output))),
      workers_(std::make_unique<SynthesisWorkers>()) {
    QObject::connect(player_.get(), &UtterancePlayer::speakingStarted, player_.get(),
                     [this] { Fire(DISPID_SpeakingStarted); });
    QObject::connect(player_.get(), &UtterancePlayer::speakingDone, player_.get(),
                     [this] { Fire(DISPID_SpeakingDone); });
}

TextToSpeechControl::~TextToSpeechControl() {
    sink_ = nullptr;
    player_->Stop();
    cache_->CancelAll();
    // The workers go first, while the player they hand audio to still exists.
    workers_.reset();
    player_.reset();
}

// The control keeps no saved state: the data the host stores for it is accepted and ignored.
HRESULT TextToSpeechControl::Load(const QByteArray&) {
    return S_OK;
}

HRESULT TextToSpeechControl::InitNew() {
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
    return SpeakCopies(text, 1);
}

HRESULT TextToSpeechControl::SpeakCopies(const QString& text, int copies) {
    if (text.isEmpty()) return S_OK;
    // Stopped first: the text in progress may be this very one, and stopping cancels its
    // synthesis, which must not leave the new Speak with audio that will never come.
    player_->Stop();
    const std::shared_ptr<Utterance> utterance = UtteranceOf(selected_, text, copies);
    player_->Play(utterance);
    workers_->SubmitSpeech(utterance);
    return S_OK;
}

void TextToSpeechControl::PrepareSpeech(const QList<ExpectedSpeech>& expected) {
    expected_ = expected;
    PrepareExpected();
}

std::shared_ptr<Utterance> TextToSpeechControl::UtteranceOf(int mode, const QString& text,
                                                            int copies) {
    std::shared_ptr<Utterance> utterance = cache_->Find(modes_.At(mode), text, copies);
    if (!utterance) {
        utterance = std::make_shared<Utterance>(modes_.At(mode), text, copies);
        cache_->Keep(utterance);
    }
    return utterance;
}

int TextToSpeechControl::ModeOf(const ExpectedSpeech& expected) const {
    return modes_.Contains(expected.mode) ? expected.mode : selected_;
}

void TextToSpeechControl::PrepareExpected() {
    std::vector<std::shared_ptr<Utterance>> preparing;
    // The least likely first, so that the likeliest ends up the most recently used.
    for (auto expected = expected_.crbegin(); expected != expected_.crend(); ++expected) {
        if (!expected->text.isEmpty()) {
            preparing.push_back(UtteranceOf(ModeOf(*expected), expected->text, expected->copies));
        }
    }
    // Synthesised in order of likelihood, after what is no longer expected has been let go.
    for (const std::shared_ptr<Utterance>& before : preparing_) {
        if (before != player_->Current() &&
            std::find(preparing.begin(), preparing.end(), before) == preparing.end()) {
            before->Cancel();
        }
    }
    for (auto utterance = preparing.crbegin(); utterance != preparing.crend(); ++utterance) {
        workers_->SubmitPreparation(*utterance);
    }
    cache_->Pin(preparing);
    preparing_ = std::move(preparing);
}

HRESULT TextToSpeechControl::StopSpeaking() {
    player_->Stop();
    return S_OK;
}

HRESULT TextToSpeechControl::Select(int index) {
    if (!modes_.Contains(index)) return E_INVALIDARG;
    if (index == selected_) return S_OK;
    selected_ = index;
    // What was made ready in the other voice will not be heard.
    PrepareExpected();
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
