#pragma once

#include <QList>
#include <QString>
#include <chrono>

// How a text is to be read aloud, as the reading front-end hands it to a voice: what is said,
// phrase by phrase, and where each phrase stands in a karuta poem. It names no synthesiser, so
// that every voice that reads Japanese can render it.
//
// A poem of the Hyakunin Isshu (whole, or one of its halves) is planned as its phrases, each
// marked with its half. A voice reads it in a karuta reader's rhythm:
// - the 上の句 (upper half, three phrases) in about KarutaRhythm::kUpperHalf from its first sound,
//   each phrase's last mora drawn out, short breaks between its phrases;
// - a breath of KarutaRhythm::kBreath;
// - the 下の句 (lower half, two phrases) in about KarutaRhythm::kLowerHalf, then its last mora
//   held for KarutaRhythm::kHold, a steady sound fading out (the 余韻).
// The last phrase of a reading of a poem ends a copy: KarutaRhythm::kSeam of silence follows it
// before whatever comes next (the same poem again when Read speaks a card twice).
//
// Any other text is prose, read at the voice's natural pace; a prose phrase may hold several
// phrases parted by white space or punctuation, which the voice splits as it needs.
struct PlannedPhrase {
    enum class Role {
        Prose,
        UpperHalf,  // a phrase of a poem's 上の句
        LowerHalf,  // a phrase of a poem's 下の句
    };

    QString text;  // as the voice is to say it
    Role role = Role::Prose;
    bool endsCopy = false;  // the last phrase of one reading of a poem

    bool IsPoem() const { return role != Role::Prose; }
    bool operator==(const PlannedPhrase&) const = default;
};

struct ReadingPlan {
    QList<PlannedPhrase> phrases;

    // What the voice says, phrases parted by a space: the text koefuda-reading prints.
    QString Text() const;
    bool operator==(const ReadingPlan&) const = default;
};

// The karuta reader's timing, as competitive reading fixes it since April 2021 (5-3-1-6: the
// 下の句 in 5 s, its last mora held 3 s, 1 s to breathe, the next 上の句 in 6 s).
namespace KarutaRhythm {
using std::chrono::milliseconds;
inline constexpr milliseconds kUpperHalf{6000};
inline constexpr milliseconds kBreath{1000};
inline constexpr milliseconds kLowerHalf{5000};
inline constexpr milliseconds kHold{3000};
inline constexpr milliseconds kSeam{1000};
// A reader draws out the end of each phrase (はるすぎてー); the break after it is a short catch
// of breath, which stays under 0.4 s even where the next phrase opens with a stop's silent
// closure, so that a half is heard as one.
inline constexpr milliseconds kDrawnPhraseEnd{700};
inline constexpr milliseconds kBreakInHalf{200};
// The held mora keeps its full strength for the first part of the hold, then fades to silence.
inline constexpr milliseconds kHoldFade{1500};
}  // namespace KarutaRhythm

// How a voice times one phrase of a plan. A prose phrase is read at the voice's natural pace
// (every figure zero).
struct PhraseTiming {
    std::chrono::milliseconds length{0};    // from its first sound to its last, drawn end included
    std::chrono::milliseconds drawnEnd{0};  // its last mora's vowel (or ん) lasts this long
    std::chrono::milliseconds fadeOut{0};   // the drawn end fades to silence over its last part
    std::chrono::milliseconds pauseAfter{0};  // silence before what follows, if anything does

    bool IsNatural() const { return length.count() == 0; }
    bool operator==(const PhraseTiming&) const = default;
};

// The timing of each phrase of the plan, in order. A half's time is shared among its phrases by
// their morae, so that each phrase can be rendered, and heard, before the next is analysed.
QList<PhraseTiming> KarutaTimings(const ReadingPlan& plan);

// The morae of a phrase in kana: each kana but the small ones that join the one before (ゃ, ぁ).
int MoraCount(const QString& kana);
