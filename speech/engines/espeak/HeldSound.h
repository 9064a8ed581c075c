#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Drawing out the sound a phrase ends on (a vowel or ん), as a reader draws out the end of a
// phrase, without changing its pitch or its timbre.
//
// A formant voice's vowel is very periodic: one pitch period at its loudest looks like the next.
// So the sound is lengthened by repeating one pitch period of its steadiest part, made into a
// seamless loop by cross-fading the period after that point into the period before it. Every
// repetition is the same waveform: the held sound keeps one pitch and one level, with no beat
// between repetitions and no joins to hear.

struct HeldSoundRequest {
    std::size_t soundStart = 0;  // where the last sound (its vowel, or ん) starts in the phrase
    std::size_t length = 0;      // how long it is to last, in samples
    // When not zero, the held sound ends at full strength and fades to silence over this many
    // samples at its end; otherwise it ends as the voice ended it.
    std::size_t fadeOut = 0;
};

// The phrase (mono samples ending where its last sound ends) with its last sound lasting
// request.length samples, within half a pitch period unless it fades. A last sound already longer
// is shortened at its end, faded; one too short to hold a pitch period is kept as it is.
std::vector<std::int16_t> WithHeldSound(std::span<const std::int16_t> phrase, int sampleRate,
                                        const HeldSoundRequest& request);

// A stretch of a phrase, in samples.
struct SoundSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The samples with each of the given sounds (vowels, in order, none overlapping) drawn out as
// above, each in proportion to its length, so that the whole lasts about `length` samples: within
// half a pitch period for each sound. Each sound keeps its own end, so it joins what follows it
// as before.
std::vector<std::int16_t> WithLongerSounds(std::span<const std::int16_t> samples, int sampleRate,
                                           std::span<const SoundSpan> sounds, std::size_t length);
