#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "speech/control/Utterance.h"

// The audio of the texts spoken or expected lately, each in its voice, so that a text heard
// again, or synthesised ahead, plays at once. Keeps the most recently used few, and the ones
// pinned however old; an utterance cancelled before it was complete, or failed, is never handed
// out again.
class UtteranceCache {
public:
    explicit UtteranceCache(std::size_t capacity) : capacity_(capacity) {}

    // The utterance of text in the voice of mode, complete or still being synthesised, now the
    // most recently used; null when there is none that will hold the whole text.
    std::shared_ptr<Utterance> Find(const EngineMode& mode, const QString& text, int copies);
    // Keeps utterance as the most recently used, in place of any other of its voice, text and
    // copies.
    void Keep(const std::shared_ptr<Utterance>& utterance);
    // Keeps these for as long as they stay pinned, in place of those pinned before.
    void Pin(std::vector<std::shared_ptr<Utterance>> utterances);
    // Cancels the synthesis of every utterance that is not complete.
    void CancelAll();

private:
    bool IsPinned(const std::shared_ptr<Utterance>& utterance) const;

    std::size_t capacity_;
    std::deque<std::shared_ptr<Utterance>> utterances_;  // most recently used first
    std::vector<std::shared_ptr<Utterance>> pinned_;
};
