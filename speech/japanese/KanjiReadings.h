#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// A word as written, in kanji and kana, and the sounds (MatchingKey) it can be read as: as the
// dictionary reads the whole word or a run of its kanji (紅葉 もみじ), or each kanji with one of
// the readings the IPA dictionary's words give it (閉 と, し, へい, ...), a reading's last kana
// doubled as a small っ before another (一 いっ), the last kanji by the stem of a reading whose
// rest, inflected, is written after it (徒ら: 徒 いたず), and each kana as itself. A kanji the
// dictionary has no word for may be read as any one to four kana.
class WrittenWord {
public:
    explicit WrittenWord(const QString& spelling);

    // The lengths of the starts of sound the word can be read as, shortest first. The sound
    // after a start tells whether a stem can end there.
    std::vector<qsizetype> ReadableStarts(QStringView sound) const;
    // Whether some reading of the word may begin with the sound c: cheap to ask before
    // ReadableStarts.
    bool MayBeginWith(QChar c) const;
    // Whether the word can be read as the first length characters of sound.
    bool CanBeReadAs(QStringView sound, qsizetype length) const;

private:
    // One way to read the word on from a place of it: the place after, and the sounds.
    struct Step {
        qsizetype to;
        QStringList sounds;  // none: any one to four kana
        bool byStem;         // the sounds may also be read by their stems
    };
    qsizetype length_;
    std::vector<std::vector<Step>> stepsFrom_;
};
