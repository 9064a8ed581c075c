#include "SynthesisWorkers.h"

SynthesisWorkers::SynthesisWorkers()
    : speechThread_([this] { Run(speech_, false); }),
      preparationThread_([this] { Run(preparation_, true); }) {}

SynthesisWorkers::~SynthesisWorkers() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        for (Queue* queue : {&speech_, &preparation_}) {
            for (const std::shared_ptr<Utterance>& utterance : queue->waiting) utterance->Cancel();
            queue->waiting.clear();
            if (queue->running) queue->running->Cancel();
        }
    }
    wake_.notify_all();
    speechThread_.join();
    preparationThread_.join();
}

void SynthesisWorkers::SubmitSpeech(std::shared_ptr<Utterance> utterance) {
    {
        std::lock_guard lock(mutex_);
        speech_.waiting.push_back(std::move(utterance));
    }
    wake_.notify_all();
}

void SynthesisWorkers::SubmitPreparation(std::shared_ptr<Utterance> utterance) {
    {
        std::lock_guard lock(mutex_);
        preparation_.waiting.push_back(std::move(utterance));
    }
    wake_.notify_all();
}

bool SynthesisWorkers::MayStart(const Queue& queue, bool preparing) const {
    if (queue.waiting.empty()) return false;
    return !preparing || (speech_.waiting.empty() && !speech_.running);
}

void SynthesisWorkers::Run(Queue& queue, bool preparing) {
    for (;;) {
        std::shared_ptr<Utterance> utterance;
        {
            std::unique_lock lock(mutex_);
            if (queue.running) {
                queue.running.reset();
                // A preparation may have been waiting for this one to end.
                wake_.notify_all();
            }
            wake_.wait(lock, [&] { return quitting_ || MayStart(queue, preparing); });
            if (quitting_) return;
            utterance = std::move(queue.waiting.front());
            queue.waiting.pop_front();
            if (utterance->IsCancelled()) continue;
            if (preparing && failedVoices_.contains(VoiceKey(utterance->Mode()))) {
                // Left for the speech that asks for it, which will show why it fails.
                utterance->Cancel();
                continue;
            }
            queue.running = utterance;
        }
        const bool succeeded = Synthesize(*utterance);
        std::lock_guard lock(mutex_);
        if (succeeded) {
            failedVoices_.remove(VoiceKey(utterance->Mode()));
        } else {
            failedVoices_.insert(VoiceKey(utterance->Mode()));
        }
    }
}

bool SynthesisWorkers::Synthesize(Utterance& utterance) {
    const EngineMode& mode = utterance.Mode();
    try {
        mode.engine->Synthesize(
            mode.voice, utterance.Text(), utterance.CancelFlag(),
            [&utterance](int sampleRate, std::span<const std::int16_t> samples) {
                utterance.AddAudio(sampleRate, samples);
            });
        utterance.Complete();
        return true;
    } catch (const SynthesisError& error) {
        utterance.Fail(error.Cause());
    } catch (const std::exception& error) {
        utterance.Fail(QStringLiteral("音声合成で予期しないエラーが起きました (%1)")
                           .arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        utterance.Fail(QStringLiteral("音声合成で予期しないエラーが起きました"));
    }
    return false;
}
