#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Mono 16-bit PCM audio.
struct Wave {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
};

// Reads a RIFF/WAVE file holding 16-bit mono PCM. Raises SynthesisError, with a cause for the
// user, when the data is no such wave or ends before its declared size.
Wave ParseWave(const QByteArray& data);

// Samples at or below this magnitude (about -54 dBFS) count as silence.
constexpr std::int16_t kSilenceLevel = 64;

// Index of the first sample above the silence level; samples.size() when there is none.
std::size_t StartOfSound(std::span<const std::int16_t> samples);

// One past the last sample above the silence level; 0 when there is none.
std::size_t EndOfSound(std::span<const std::int16_t> samples);
