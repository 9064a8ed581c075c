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
