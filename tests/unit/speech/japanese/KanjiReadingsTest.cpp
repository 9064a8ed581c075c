#include <gtest/gtest.h>

#include "speech/japanese/Kana.h"
#include "speech/japanese/KanjiReadings.h"

namespace {

// A kanji may be read as any of the readings the dictionary's words give it, or the classical
// table adds; the matcher asks so to tell a misread kanji of a poem from another word.
TEST(KanjiReadingsTest, AWordIsReadOnlyAsItsKanjiCanBeRead) {
    const struct {
        const char* spelling;
        const char* sound;  // kana, made a matching key; what follows the word after a |
        bool readable;
    } cases[] = {
        // A reading found in a word with kana around its kanji (閉じる), or in one of two
        // kanji beside a known reading (閉口).
        {"閉", "と", true},
        {"閉", "へい", true},
        // Another word in the place of the poem's.
        {"汗", "つゆ", false},
        {"駅", "せき", false},
        {"大阪", "おうさか", false},
        {"雪", "しも", false},
        // The dictionary's whole words: 紅葉 もみぢ, though neither kanji is read so alone.
        {"紅葉", "もみぢ", true},
        // A reading the dictionary has no word for, from the classical table.
        {"許", "ばかり", true},
        // The stem of a last reading, where the kana after it inflect it (徒ら, 長閑けき); not
        // where they are another word (白梅 しらうめ is no stem of しらぎく).
        {"徒", "いたづ|らに", true},
        {"長閑", "のど|けき", true},
        {"長閑", "のど", false},
        {"白梅", "しら|ぎく", false},
        // A reading's last kana doubled (一 いち: いっ), and kana as written.
        {"一足", "いっそく", true},
        {"此の度", "このたび", true},
        {"此の度", "このたひと", false},
        // A kanji no word of the dictionary holds may be anything short.
        {"\xF0\xA0\x80\x8B", "かな", true},
        {"", "", true},
        {"夜", "", false},
    };
    for (const auto& [spelling, sound, readable] : cases) {
        const QString written = QString::fromUtf8(sound);
        const qsizetype bar = written.indexOf(u'|');
        const QString word = MatchingKey(bar < 0 ? written : written.left(bar));
        const QString heard = MatchingKey(QString(written).remove(u'|'));
        EXPECT_EQ(WrittenWord(QString::fromUtf8(spelling)).CanBeReadAs(heard, word.size()),
                  readable)
            << spelling << " as " << sound;
    }
}

}  // namespace
