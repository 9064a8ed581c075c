#pragma once

#include <QByteArray>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

#include "AudioOutput.h"
#include "EngineModes.h"
#include "HTTSLib_TLB.h"
#include "SpeechEngine.h"

class SynthesisWorker;
class Utterance;
class UtteranceCache;
class UtterancePlayer;

struct TextToSpeechControlConfig {
    // The synthesisers, in the order their voices are offered. When empty: Open JTalk, then
    // eSpeak NG, as installed on the system.
    std::function<std::vector<std::shared_ptr<SpeechEngine>>()> engines;
    // The sound output of each control. When empty: Qt Multimedia to the sound server.
    std::function<std::unique_ptr<AudioOutput>()> audioOutput;
};

// The text-to-speech control: speaks with the voices of the synthesisers installed on the
// machine. Lives on the user-interface thread; synthesis runs on worker threads of its own,
// playback on the user-interface thread.
//
// It keeps the audio of the last few texts it spoke or was told to expect, per voice, and plays a
// text it holds at once. A hinted text is synthesised ahead on a worker of its own, so that
// speech never waits behind it; StopSpeaking does not cancel it, since it is not being spoken.
// A text expected to be said several times in a row is synthesised once and played that many
// times, which also leaves the single text's audio for when it is spoken once.
class TextToSpeechControl : public IControlObject,
                            public ITextToSpeech,
                            public ISpeechPreparation,
                            public std::enable_shared_from_this<TextToSpeechControl> {
public:
    // REGDB_E_CLASSNOTREG when no synthesiser offers any voice.
    static HRESULT Create(const TextToSpeechControlConfig& config,
                          std::shared_ptr<IControlObject>* object);

    TextToSpeechControl(EngineModes modes, std::unique_ptr<AudioOutput> output);
    // Stops speaking and joins the worker.
    ~TextToSpeechControl() override;

    // IControlObject
    HRESULT Load(const QByteArray& controlData) override;
    HRESULT InitNew() override;
    HRESULT Advise(IEventSink* sink) override;
    void Unadvise() override;
    std::shared_ptr<IDispatch> DefaultDispatch() override;

    // ITextToSpeech
    HRESULT GetProperty(int dispId, QVariant* result, ExcepInfo* excepInfo) override;
    HRESULT Speak(const QString& text) override;
    HRESULT StopSpeaking() override;
    HRESULT Select(int index) override;
    HRESULT Speaker(int index, QString* name) override;

    // ISpeechPreparation
    void PrepareSpeech(const QString& text, int times) override;

private:
    void Fire(int dispId);
    // Starts synthesising the expected text in the selected voice unless it is at hand, and
    // cancels the synthesis of what was expected before unless it is being heard.
    void PrepareExpected();

    const EngineModes modes_;
    int selected_ = 0;
    IEventSink* sink_ = nullptr;

    // The saved state the host hands over: its first word, and the extent in HIMETRIC units.
    QByteArray controlData_;
    quint32 stateWord_ = 0;
    QSize extent_;

    // The text expected next: single, said times times in a row, which is the speech text
    // speech.
    struct Expected {
        QString single;
        int times = 1;
        QString speech;
    };
    Expected expected_;
    std::shared_ptr<Utterance> preparing_;  // the audio of expected_.single, once asked for

    std::unique_ptr<UtteranceCache> cache_;
    std::unique_ptr<UtterancePlayer> player_;
    std::unique_ptr<SynthesisWorker> speechWorker_;
    std::unique_ptr<SynthesisWorker> preparationWorker_;
};

// Registers the control under CLSID_TextToSpeech.
void RegisterTextToSpeechControl(TextToSpeechControlConfig config = {});
