#pragma once

#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

#include "speech/HTTSLib_TLB.h"
#include "speech/audio/AudioOutput.h"
#include "speech/control/EngineModes.h"
#include "speech/engines/SpeechEngine.h"

class SynthesisWorkers;
class Utterance;
class UtteranceCache;
class UtterancePlayer;

struct TextToSpeechControlConfig {
    // The synthesisers, in the order their voices are offered. When empty: those installed on
    // the machine (InstalledEngines).
    std::function<std::vector<std::shared_ptr<SpeechEngine>>()> engines;
    // The sound output of each control. When empty: the sound server, through libpulse.
    std::function<std::unique_ptr<AudioOutput>()> audioOutput;
};

// The text-to-speech control: speaks with the voices of the synthesisers installed on the
// machine. Lives on the user-interface thread; synthesis runs on worker threads of its own,
// playback on the user-interface thread.
//
// It keeps the audio of the last few texts it spoke, and of the texts it is told to expect, per
// voice, and plays a text it holds at once. Expected texts are synthesised ahead on a thread of
// their own, so that speech never waits behind them; StopSpeaking does not cancel them, since
// they are not being spoken.
class TextToSpeechControl : public IControlObject,
                            public ITextToSpeech,
                            public ISpeechPreparation,
                            public ISpeechCopies,
                            public std::enable_shared_from_this<TextToSpeechControl> {
public:
    // REGDB_E_CLASSNOTREG when no synthesiser offers any voice.
    static HRESULT Create(const TextToSpeechControlConfig& config,
                          std::shared_ptr<IControlObject>* object);

    TextToSpeechControl(EngineModes modes, std::unique_ptr<AudioOutput> output);
    // Stops speaking and joins the workers.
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
    void PrepareSpeech(const QList<ExpectedSpeech>& expected) override;

    // ISpeechCopies
    HRESULT SpeakCopies(const QString& text, int copies) override;

private:
    void Fire(int dispId);
    // Starts synthesising each expected text that is not at hand, and cancels the synthesis
    // of what was expected before and is no longer, unless it is being heard.
    void PrepareExpected();
    // The audio of text in the voice of mode: the one at hand, or a new one still to be
    // synthesised, kept either way.
    std::shared_ptr<Utterance> UtteranceOf(int mode, const QString& text, int copies);
    // The engine mode an expected text will be spoken in.
    int ModeOf(const ExpectedSpeech& expected) const;

    const EngineModes modes_;
    int selected_ = 0;
    IEventSink* sink_ = nullptr;

    QList<ExpectedSpeech> expected_;
    std::vector<std::shared_ptr<Utterance>> preparing_;  // the audio of expected_, once asked for

    std::unique_ptr<UtteranceCache> cache_;
    std::unique_ptr<UtterancePlayer> player_;
    std::unique_ptr<SynthesisWorkers> workers_;
};

// Registers the control under CLSID_TextToSpeech.
void RegisterTextToSpeechControl(TextToSpeechControlConfig config = {});
