#pragma once

#include <QHash>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "speech/control/Utterance.h"

// The threads on which a control synthesises, so that the user-interface thread never waits for
// an engine: one for what is being spoken, one for what is expected to be. Each takes its
// utterances in the order given; a cancelled one is skipped, or cut short by its engine.
//
// Speech comes first: a preparation starts only while no speech waits or is being synthesised,
// so that it takes nothing from a text the user is waiting to hear. Nor does one start in a voice
// whose last synthesis failed: the user has been told of that failure once, when it was spoken,
// and meets it again only by speaking in that voice, which clears it if it succeeds.
class SynthesisWorkers {
public:
    SynthesisWorkers();
    // Cancels what is queued and running, and joins the threads.
    ~SynthesisWorkers();

    SynthesisWorkers(const SynthesisWorkers&) = delete;
    SynthesisWorkers& operator=(const SynthesisWorkers&) = delete;

    // Each returns at once, and does nothing for an utterance already being synthesised or done;
    // one still waiting to be prepared moves on to be synthesised as speech.
    void SubmitSpeech(const std::shared_ptr<Utterance>& utterance);
    void SubmitPreparation(const std::shared_ptr<Utterance>& utterance);

private:
    struct Queue {
        std::deque<std::shared_ptr<Utterance>> waiting;
        std::shared_ptr<Utterance> running;
    };

    void Run(Queue& queue, bool preparing);
    bool MayStart(const Queue& queue, bool preparing) const;
    // Synthesises the utterance; the cause when the engine failed.
    static std::optional<QString> Synthesize(Utterance& utterance);

    std::mutex mutex_;
    std::condition_variable wake_;
    Queue speech_;
    Queue preparation_;
    QHash<QString, QString> failedVoices_;  // voice key: the cause of its last failure
    bool quitting_ = false;
    std::thread speechThread_;
    std::thread preparationThread_;
};
