#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// Mono 16-bit samples as the synthesisers hand them over.

// Samples at or below this magnitude (about -54 dBFS) count as silence.
constexpr std::int16_t kSilenceLevel = 64;

// Index of the first sample above the silence level; samples.size() when there is none.
std::size_t StartOfSound(std::span<const std::int16_t> samples);

// One past the last sample above the silence level; 0 when there is none.
std::size_t EndOfSound(std::span<const std::int16_t> samples);

// The number of samples that last duration at sampleRate.
std::size_t SampleCount(int sampleRate, std::chrono::milliseconds duration);
