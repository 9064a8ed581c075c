#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "Utterance.h"

// The one thread on which a control synthesises, so that the user-interface thread never
// waits for an engine. Utterances are synthesised in the order given; a cancelled one is
// skipped, or cut short by its engine.
class SynthesisWorker {
public:
    SynthesisWorker();
    // Cancels what is queued and running, and joins the thread.
    ~SynthesisWorker();

    SynthesisWorker(const SynthesisWorker&) = delete;
    SynthesisWorker& operator=(const SynthesisWorker&) = delete;

    // Returns at once.
    void Submit(std::shared_ptr<Utterance> utterance);

private:
    void Run();
    static void Synthesize(Utterance& utterance);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Utterance>> queue_;
    std::shared_ptr<Utterance> running_;
    bool quitting_ = false;
    std::thread thread_;
};
