#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "EngineModes.h"

// One text on its way from a synthesiser to the sound output. The synthesis worker adds audio
// as the engine hands it over; the user-interface thread takes what has arrived, piece by
// piece, so that playback never waits for the whole text.
class Utterance {
public:
    Utterance(EngineMode mode, QString text) : mode_(std::move(mode)), text_(std::move(text)) {}

    const EngineMode& Mode() const { return mode_; }
    const QString& Text() const { return text_; }

    // Set once the utterance is no longer wanted; the engine stops promptly when it sees it.
    const std::atomic<bool>& CancelFlag() const { return cancelled_; }
    void Cancel() { cancelled_ = true; }
    bool IsCancelled() const { return cancelled_; }

    // Worker side. Each call leads to one call of the arrival handler, unless an earlier one
    // has not yet been followed by TakeAudio.
    void AddAudio(int sampleRate, std::span<const std::int16_t> samples);
    void Complete();
    void Fail(const QString& cause);

    // Called when there is something new to take: on the worker thread as it arrives, or at
    // once for what had arrived before the handler was set.
    void SetArrivalHandler(std::function<void()> handler);

    struct Arrived {
        int sampleRate = 0;
        std::vector<std::int16_t> samples;
        bool complete = false;           // the engine is done; nothing more arrives
        std::optional<QString> failure;  // the synthesis failed; the cause for the user
    };
    // User-interface side: what arrived since the last call.
    Arrived TakeAudio();

private:
    void Announce(std::unique_lock<std::mutex>& lock);

    const EngineMode mode_;
    const QString text_;
    std::atomic<bool> cancelled_ = false;

    std::mutex mutex_;
    std::function<void()> onArrival_;
    bool announced_ = false;
    int sampleRate_ = 0;
    std::vector<std::int16_t> samples_;
    bool complete_ = false;
    std::optional<QString> failure_;
};
