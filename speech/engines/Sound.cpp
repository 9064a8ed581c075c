/*
 * Finds where sound begins and ends in a sample buffer, and converts durations to sample counts.
 */
#include "speech/engines/Sound.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool IsSilent(std::int16_t sample) {
    return std::abs(int{sample}) <= kSilenceLevel;
}

}  // namespace

std::size_t StartOfSound(std::span<const std::int16_t> samples) {
    return std::find_if_not(samples.begin(), samples.end(), IsSilent) - samples.begin();
}

std::size_t EndOfSound(std::span<const std::int16_t> samples) {
    // For {0, 100, 0} the backward search stops at index 1, and its distance from rend() is 2.
    return samples.rend() - std::find_if_not(samples.rbegin(), samples.rend(), IsSilent);
}

std::size_t SampleCount(int sampleRate, std::chrono::milliseconds duration) {
    return static_cast<std::size_t>(sampleRate) * duration.count() / 1000;
}
