#pragma once

#include <QObject>
#include <memory>

#include "speech/audio/AudioOutput.h"
#include "speech/control/Utterance.h"

// Plays one utterance at a time from the user-interface thread: opens the sound output when the
// first audio arrives. Once it is open, each later piece goes to the output from the thread that
// synthesised it, so that a busy window cannot hold it back. A fault of the synthesis or of the
// sound output ends the utterance and is reported to the user once.
class UtterancePlayer : public QObject {
    Q_OBJECT

public:
    explicit UtterancePlayer(std::unique_ptr<AudioOutput> output, QObject* parent = nullptr);
    ~UtterancePlayer() override;

    // Ends the utterance in progress and plays this one, from its start: what has arrived at
    // once, the rest as it arrives.
    void Play(const std::shared_ptr<Utterance>& utterance);
    // Silences at once and cancels the synthesis of the utterance in progress.
    void Stop();
    // The utterance being played, if any.
    const std::shared_ptr<Utterance>& Current() const { return current_; }

signals:
    // The first sound of an utterance went to the sound output.
    void speakingStarted();
    // An utterance that had started has ended: played out, stopped or broken off.
    void speakingDone();

private:
    struct Feed;

    void Pump(const std::shared_ptr<Utterance>& utterance);
    void OnOutputFinished();
    void OnOutputFailed(const QString& cause);
    void Fault(const QString& cause);
    void End();

    std::unique_ptr<AudioOutput> output_;
    std::shared_ptr<Utterance> current_;
    bool started_ = false;  // the output is open for the current utterance
    std::shared_ptr<Feed> feed_;
};
