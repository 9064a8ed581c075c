#include "SynthesisWorker.h"

SynthesisWorker::SynthesisWorker() : thread_([this] { Run(); }) {}

SynthesisWorker::~SynthesisWorker() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        for (const std::shared_ptr<Utterance>& utterance : queue_) utterance->Cancel();
        queue_.clear();
        if (running_) running_->Cancel();
    }
    wake_.notify_all();
    thread_.join();
}

void SynthesisWorker::Submit(std::shared_ptr<Utterance> utterance) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(utterance));
    }
    wake_.notify_one();
}

void SynthesisWorker::Run() {
    for (;;) {
        std::shared_ptr<Utterance> utterance;
        {
            std::unique_lock lock(mutex_);
            running_.reset();
            wake_.wait(lock, [this] { return quitting_ || !queue_.empty(); });
            if (quitting_) return;
            utterance = std::move(queue_.front());
            queue_.pop_front();
            if (utterance->IsCancelled()) continue;
            running_ = utterance;
        }
        Synthesize(*utterance);
    }
}

void SynthesisWorker::Synthesize(Utterance& utterance) {
    const EngineMode& mode = utterance.Mode();
    try {
        mode.engine->Synthesize(
            mode.voice, utterance.Text(), utterance.CancelFlag(),
            [&utterance](int sampleRate, std::span<const std::int16_t> samples) {
                utterance.AddAudio(sampleRate, samples);
            });
        utterance.Complete();
    } catch (const SynthesisError& error) {
        utterance.Fail(error.Cause());
    } catch (const std::exception& error) {
        utterance.Fail(QStringLiteral("音声合成で予期しないエラーが起きました (%1)")
                           .arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        utterance.Fail(QStringLiteral("音声合成で予期しないエラーが起きました"));
    }
}
