/*
 * Measures recordings from bare samples, holding no state between calls. One path cuts the samples
 * into 10 ms frames, flags each as sound or silence and reads runs or gaps from the flags. The
 * other looks at the waveform itself: levels and pitch over 20 ms steps, or jumps between
 * neighbouring samples. A stretch given in seconds is first cut out as a view into the caller's
 * samples, so nothing is copied.
 */
#include "tests/support/audio/Listening.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "speech/engines/Sound.h"

namespace {

// Seconds become sample indices, rounded down and clamped to the recording. At 48000 Hz, 0.5 to
// 1.0 gives the 24000 samples from index 24000. An end before the start gives an empty view, as
// the unsigned subtraction would otherwise wrap round.
std::span<const std::int16_t> Between(std::span<const std::int16_t> samples, int sampleRate,
                                      double from, double to) {
    const auto index = [&](double seconds) {
        return std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate), 0, samples.size());
    };
    const std::size_t begin = index(from);
    return samples.subspan(begin, std::max(begin, index(to)) - begin);
}

// Sound or silence for each 10 ms frame.
std::vector<bool> FramesOfSound(std::span<const std::int16_t> samples, int sampleRate) {
    const std::size_t frame = static_cast<std::size_t>(sampleRate) / 100;
    std::vector<bool> sound;
    for (std::size_t at = 0; at < samples.size(); at += frame) {
        // The last frame may be short but still gets a flag: 1000 samples at 48000 Hz make frames
        // of 480, 480 and 40.
        const auto part = samples.subspan(at, std::min(frame, samples.size() - at));
        sound.push_back(StartOfSound(part) < part.size());
    }
    return sound;
}

// Mean square of the frame in dB against full scale: a constant 16384 gives about -6 dB. The floor
// of 1e-9 keeps digital silence finite, near -180 dB, where the logarithm of zero would be minus
// infinity.
double LevelDb(std::span<const std::int16_t> frame) {
    double energy = 0;
    for (std::int16_t s : frame) energy += double(s) * s;
    return 10 * std::log10(std::max(1e-9, energy / double(frame.size())) / (32768.0 * 32768.0));
}

// The pitch of a frame by normalised autocorrelation between 60 and 400 Hz; 0 when unvoiced.
double PitchOf(std::span<const std::int16_t> frame, int sampleRate) {
    const int shortest = sampleRate / 400;
    const int longest = sampleRate / 60;
    // The longest lag needs a full period to compare with. At 48000 Hz the lags run from 120 to
    // 800, so fewer than 1600 samples count as unvoiced.
    if (static_cast<int>(frame.size()) < 2 * longest) return 0;
    // Two entries beyond the longest lag's own index would be one too many for the search alone;
    // the last one, at longest + 1, lets the longest lag be compared with its right neighbour.
    std::vector<double> likeness(longest + 2, 0.0);  // normalised autocorrelation by lag
    for (int lag = shortest; lag <= longest + 1; ++lag) {
        double cross = 0, a = 0, b = 0;
        for (std::size_t i = 0; i + lag < frame.size(); ++i) {
            cross += double(frame[i]) * frame[i + lag];
            a += double(frame[i]) * frame[i];
            b += double(frame[i + lag]) * frame[i + lag];
        }
        // Dividing by the energy of both stretches keeps a voice that swells or fades comparable
        // with itself. A silent stretch has no energy to divide by and scores 0.
        likeness[lag] = a > 0 && b > 0 ? cross / std::sqrt(a * b) : 0;
    }
    const double best = *std::max_element(likeness.begin(), likeness.end());
    if (best <= 0.7) return 0;
    // A steady voice repeats itself at two periods about as well as at one: the shortest period
    // nearly as alike as the best is the pitch, not its octave below (which read a hold steady
    // within 0.1 Hz as 13 semitones wide).
    for (int lag = shortest + 1; lag <= longest; ++lag) {
        // Only a local peak will do, since lags just short of the period may also pass 95 percent
        // while still rising. A 200 Hz voice at 48000 Hz peaks at lags 240, 480 and 720; 240 comes
        // first and gives 48000 / 240 = 200.
        if (likeness[lag] >= 0.95 * best && likeness[lag] >= likeness[lag - 1] &&
            likeness[lag] >= likeness[lag + 1]) {
            return double(sampleRate) / lag;
        }
    }
    return 0;
}

}  // namespace

// Extends the last run until a silence of minGap parts it from the next sound. With sound in
// frames 0 to 9 and again from 40, the gap is 0.3 s: a minGap of 0.5 keeps one run, 0.2 starts a
// second at 0.4 s.
QList<SoundRun> SoundRuns(std::span<const std::int16_t> samples, int sampleRate, double minGap) {
    const std::vector<bool> sound = FramesOfSound(samples, sampleRate);
    QList<SoundRun> runs;
    std::size_t quietSince = 0;
    bool quiet = true;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const double at = i * 0.01;
        if (sound[i]) {
            // The first sound opens a run however short the silence before it.
            if (runs.isEmpty() || (quiet && at - quietSince * 0.01 >= minGap)) {
                runs.append({at, at});
            }
            // The end moves only on sound, so trailing silence is left out, and the cap keeps a
            // short last frame from ending past the recording.
            runs.last().end = std::min(at + 0.01, double(samples.size()) / sampleRate);
            quiet = false;
        } else if (!quiet) {
            quiet = true;
            quietSince = i;
        }
    }
    return runs;
}

// Silence touching either edge of the range counts too. Frames are laid from the range's start,
// and the result is a multiple of 10 ms.
double LongestSilence(std::span<const std::int16_t> samples, int sampleRate, double from,
                      double to) {
    const std::vector<bool> sound =
        FramesOfSound(Between(samples, sampleRate, from, to), sampleRate);
    int longest = 0, run = 0;
    for (bool s : sound) {
        run = s ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest * 0.01;
}

Steadiness SteadinessOf(std::span<const std::int16_t> samples, int sampleRate, double from,
                        double to) {
    const auto part = Between(samples, sampleRate, from, to);
    const std::size_t frame = static_cast<std::size_t>(sampleRate) / 50;
    Steadiness steadiness;
    double loudest = -HUGE_VAL, quietest = HUGE_VAL, highest = 0, lowest = HUGE_VAL;
    // Only whole frames are measured; a remainder shorter than 20 ms is dropped.
    for (std::size_t at = 0; at + frame <= part.size(); at += frame) {
        const double level = LevelDb(part.subspan(at, frame));
        loudest = std::max(loudest, level);
        quietest = std::min(quietest, level);
        ++steadiness.frames;
        // Pitch over two frames, enough for the lowest pitch looked for.
        const double pitch =
            PitchOf(part.subspan(at, std::min(2 * frame, part.size() - at)), sampleRate);
        // The last frame may have too few samples after it for PitchOf, which then gives 0; it
        // still counts for the level but not for the pitch.
        if (pitch > 0) {
            highest = std::max(highest, pitch);
            lowest = std::min(lowest, pitch);
            ++steadiness.voicedFrames;
        }
    }
    // Without a frame, or without a voiced one, the extremes are still infinite or zero, so the
    // result keeps its default of 0.
    if (steadiness.frames > 0) steadiness.deepestDipDb = loudest - quietest;
    if (steadiness.voicedFrames > 0)
        steadiness.pitchRangeSemitones = 12 * std::log2(highest / lowest);
    return steadiness;
}

// Differences are taken as int because a step can reach 65535, from -32768 to 32767. Fewer than
// two samples give 0.
int LargestStep(std::span<const std::int16_t> samples, int sampleRate, double from, double to) {
    const auto part = Between(samples, sampleRate, from, to);
    int largest = 0;
    for (std::size_t i = 1; i < part.size(); ++i) {
        largest = std::max(largest, std::abs(int{part[i]} - int{part[i - 1]}));
    }
    return largest;
}

std::optional<SoundEnd> EndOf(std::span<const std::int16_t> samples, int sampleRate) {
    const auto last = std::find_if(samples.rbegin(), samples.rend(),
                                   [](std::int16_t sample) { return sample != 0; });
    // Counts the samples up to and including the last one that is not exactly zero; low noise
    // therefore still belongs to the sound.
    const auto length = static_cast<std::size_t>(samples.rend() - last);
    const double end = double(length) / sampleRate;
    if (end < 0.020) return std::nullopt;
    // The last sample's own size is the step down to the silence after it. If the sound ends on
    // 3000 after steps of at most 400, endStep is 3000.
    return SoundEnd{.endStep = std::max(LargestStep(samples, sampleRate, end - 0.001, end),
                                        std::abs(int{samples[length - 1]})),
                    .ownStep = LargestStep(samples, sampleRate, 0, end - 0.010)};
}
