#include "UtteranceCache.h"

#include <algorithm>

namespace {

bool SameVoice(const EngineMode& a, const EngineMode& b) {
    return a.engine == b.engine && a.voice.id == b.voice.id;
}

}  // namespace

std::shared_ptr<Utterance> UtteranceCache::Find(const EngineMode& mode, const QString& text) {
    const auto found = std::find_if(utterances_.begin(), utterances_.end(), [&](const auto& u) {
        return u->Text() == text && SameVoice(u->Mode(), mode);
    });
    if (found == utterances_.end()) return nullptr;
    std::shared_ptr<Utterance> utterance = *found;
    utterances_.erase(found);
    if (!utterance->IsUsable()) return nullptr;
    utterances_.push_front(utterance);
    return utterance;
}

void UtteranceCache::Keep(const std::shared_ptr<Utterance>& utterance) {
    std::erase_if(utterances_, [&](const auto& u) {
        return u == utterance ||
               (u->Text() == utterance->Text() && SameVoice(u->Mode(), utterance->Mode()));
    });
    utterances_.push_front(utterance);
    if (utterances_.size() > capacity_) utterances_.resize(capacity_);
}

void UtteranceCache::CancelAll() {
    for (const std::shared_ptr<Utterance>& utterance : utterances_) utterance->Cancel();
}
