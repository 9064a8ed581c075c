#include "speech/engines/espeak/HeldSound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Pitches a voice may hold, in Hz; eSpeak NG's Japanese voice speaks at about 95 to 100.
constexpr int kLowestPitch = 60;
constexpr int kHighestPitch = 400;
// The loop is taken where the sound is loudest, over windows of this length, away from its
// onset and its decay: eSpeak NG's final vowels peak 25 to 40 % of the way in, then sink about
// 5 dB to their end.
constexpr double kLevelWindowSeconds = 0.02;
constexpr double kEarliestLoop = 0.15;
constexpr double kLatestLoop = 0.7;
// A shortened sound is faded over this at its cut, at most.
constexpr double kCutFadeSeconds = 0.02;

double Energy(std::span<const std::int16_t> samples) {
    double energy = 0;
    for (std::int16_t s : samples) energy += double(s) * s;
    return energy;
}

// The start of the loudest window of the sound between its earliest and latest loop points
// that leaves room for a longest period on either side.
std::size_t LoudestPoint(std::span<const std::int16_t> sound, int sampleRate) {
    const auto longest = static_cast<std::size_t>(sampleRate / kLowestPitch);
    const auto window = static_cast<std::size_t>(kLevelWindowSeconds * sampleRate);
    const std::size_t hop = std::max<std::size_t>(1, window / 4);
    const std::size_t first =
        std::max(longest, static_cast<std::size_t>(kEarliestLoop * double(sound.size())));
    const std::size_t last =
        std::min(static_cast<std::size_t>(kLatestLoop * double(sound.size())),
                 sound.size() - std::min(sound.size(), std::max(window, longest)));
    std::size_t loudest = std::min(first, last);
    double most = -1;
    for (std::size_t at = first; at <= last; at += hop) {
        const double energy = Energy(sound.subspan(at, window));
        if (energy > most) {
            most = energy;
            loudest = at;
        }
    }
    return loudest;
}

// The pitch period at the point, in samples: the shortest lag whose normalised correlation of
// the period before the point with the one after it comes near the best. The shortest, so that
// two periods are not taken for one.
std::size_t PeriodAt(std::span<const std::int16_t> sound, std::size_t point, int sampleRate) {
    const auto shortest = static_cast<std::size_t>(sampleRate / kHighestPitch);
    const auto longest = static_cast<std::size_t>(sampleRate / kLowestPitch);
    std::vector<double> correlation(longest + 1, 0.0);
    double best = 0;
    for (std::size_t lag = shortest; lag <= longest && lag <= point; ++lag) {
        const std::size_t span = std::min(longest, sound.size() - point);
        double cross = 0, before = 0, after = 0;
        for (std::size_t i = 0; i < span; ++i) {
            const double a = sound[point + i];
            const double b = sound[point + i - lag];
            cross += a * b;
            after += a * a;
            before += b * b;
        }
        correlation[lag] = before > 0 && after > 0 ? cross / std::sqrt(before * after) : 0;
        best = std::max(best, correlation[lag]);
    }
    for (std::size_t lag = shortest + 1; lag < longest && lag < point; ++lag) {
        const bool peak =
            correlation[lag] >= correlation[lag - 1] && correlation[lag] >= correlation[lag + 1];
        if (peak && correlation[lag] >= 0.9 * best) return lag;
    }
    return std::max(shortest, std::min(point, longest));
}

std::int16_t ToSample(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// Fades the last `length` samples to silence, the very last sample reaching zero.
void FadeOut(std::vector<std::int16_t>& samples, std::size_t length) {
    length = std::min(length, samples.size());
    const std::size_t from = samples.size() - length;
    for (std::size_t i = 0; i < length; ++i) {
        const double gain = 0.5 * (1 + std::cos(std::numbers::pi * double(i + 1) / double(length)));
        samples[from + i] = ToSample(samples[from + i] * gain);
    }
}

}  // namespace

std::vector<std::int16_t> WithHeldSound(std::span<const std::int16_t> phrase, int sampleRate,
                                        const HeldSoundRequest& request) {
    const std::size_t soundStart = std::min(request.soundStart, phrase.size());
    const std::span<const std::int16_t> sound = phrase.subspan(soundStart);
    std::vector<std::int16_t> held(phrase.begin(), phrase.begin() + soundStart);
    held.reserve(soundStart + request.length);

    const auto cut = [&](std::size_t length) {
        held.insert(held.end(), sound.begin(), sound.begin() + length);
        FadeOut(held, std::max(request.fadeOut,
                               std::min(length / 4,
                                        static_cast<std::size_t>(kCutFadeSeconds * sampleRate))));
        return held;
    };
    const std::size_t point = LoudestPoint(sound, sampleRate);
    const std::size_t period = PeriodAt(sound, point, sampleRate);
    const bool fades = request.fadeOut > 0;
    // Too short to hold a period on either side of a loop point: kept as it is, or cut.
    if (period > point || point + period > sound.size()) {
        if (request.length < sound.size()) return cut(request.length);
        held.insert(held.end(), sound.begin(), sound.end());
        return held;
    }
    if (fades ? request.length <= point : request.length <= sound.size()) {
        return cut(request.length);
    }

    // The period after the point, fading into the one before it: played again and again, it
    // joins itself as the sound joins the point, at both ends.
    std::vector<double> loop(period);
    for (std::size_t i = 0; i < period; ++i) {
        const double toBefore = double(i) / double(period);
        loop[i] = (1 - toBefore) * sound[point + i] + toBefore * sound[point + i - period];
    }
    held.insert(held.end(), sound.begin(), sound.begin() + point);
    // A fading sound ends in the loop; any other goes on, after it, to the end the voice gave it.
    const std::size_t rest = fades ? 0 : sound.size() - point;
    const std::size_t looped =
        fades ? request.length - point
              : std::size_t(std::lround(double(request.length - sound.size()) / double(period))) *
                    period;
    for (std::size_t i = 0; i < looped; ++i) held.push_back(ToSample(loop[i % period]));
    held.insert(held.end(), sound.begin() + point, sound.begin() + point + rest);
    if (fades) FadeOut(held, request.fadeOut);
    return held;
}

std::vector<std::int16_t> WithLongerSounds(std::span<const std::int16_t> samples, int sampleRate,
                                           std::span<const SoundSpan> sounds, std::size_t length) {
    std::size_t lengthOfSounds = 0;
    for (const SoundSpan& sound : sounds) lengthOfSounds += sound.end - sound.start;
    if (length <= samples.size() || lengthOfSounds == 0) {
        return {samples.begin(), samples.end()};
    }
    const double stretch = double(length - samples.size()) / double(lengthOfSounds);
    std::vector<std::int16_t> longer;
    longer.reserve(length);
    std::size_t done = 0;
    for (const SoundSpan& sound : sounds) {
        longer.insert(longer.end(), samples.begin() + done, samples.begin() + sound.start);
        const std::size_t soundLength = sound.end - sound.start;
        const std::vector<std::int16_t> drawn = WithHeldSound(
            samples.subspan(sound.start, soundLength), sampleRate,
            {0, soundLength + static_cast<std::size_t>(std::lround(stretch * double(soundLength))),
             0});
        longer.insert(longer.end(), drawn.begin(), drawn.end());
        done = sound.end;
    }
    longer.insert(longer.end(), samples.begin() + done, samples.end());
    return longer;
}
