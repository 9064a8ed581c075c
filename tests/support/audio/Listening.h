#pragma once

#include <QList>
#include <cstdint>
#include <optional>
#include <span>

// What a listener takes from a recording of speech: where its sound is, and how steady a held
// sound stays. Mono 16-bit samples.

// A stretch of sound, in seconds from the start of the recording.
struct SoundRun {
    double start = 0;
    double end = 0;
    double Length() const { return end - start; }
};

// The stretches of sound parted by silences of at least minGap seconds. A 10 ms frame is sound
// when a sample in it rises above the engines' silence level (about -54 dBFS).
QList<SoundRun> SoundRuns(std::span<const std::int16_t> samples, int sampleRate, double minGap);

// The longest silence inside [from, to), in seconds.
double LongestSilence(std::span<const std::int16_t> samples, int sampleRate, double from,
                      double to);

struct Steadiness {
    double deepestDipDb = 0;         // the loudest 20 ms frame's level less the quietest's
    double pitchRangeSemitones = 0;  // between the highest and lowest pitch of voiced frames
    int voicedFrames = 0;
    int frames = 0;
};

// How steady the sound is over [from, to), in seconds.
Steadiness SteadinessOf(std::span<const std::int16_t> samples, int sampleRate, double from,
                        double to);

// The largest step between neighbouring samples over [from, to), in seconds: a click shows as a
// step far larger than the speech's own.
int LargestStep(std::span<const std::int16_t> samples, int sampleRate, double from, double to);

// How a sound ends: the largest step in its last millisecond, the step into the silence after
// it included, against its own largest step before its last 10 ms. A cut mid-waveform shows as
// an end step far beyond the sound's own; a fade as one below it.
struct SoundEnd {
    int endStep = 0;
    int ownStep = 0;
};

// Nothing when the samples hold less than 20 ms up to their last one that is not silent.
std::optional<SoundEnd> EndOf(std::span<const std::int16_t> samples, int sampleRate);
