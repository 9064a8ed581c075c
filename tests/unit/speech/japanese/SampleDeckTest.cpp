// The sample deck is the first thing a new user sees: the hundred poems as karuta decks print
// their reading cards, in the order and the spelling of the poem table, in Shift-JIS.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "platform/CodePage.h"
#include "speech/japanese/HyakuninIsshu.h"
#include "speech/japanese/JapaneseReading.h"
#include "speech/japanese/Kana.h"
#include "tests/support/japanese/SpokenPhonemes.h"

namespace {

QStringList PrintedCards() {
    QStringList printed;
    for (const HyakuninIsshuPoem& poem : HyakuninIsshu()) printed.append(poem.printed);
    return printed;
}

TEST(SampleDeckTest, HoldsThePrintedCardsOfTheHundredInShiftJis) {
    const QStringList printed = PrintedCards();
    ASSERT_EQ(printed.size(), 100);
    EXPECT_EQ(QSet<QString>(printed.begin(), printed.end()).size(), 100);
    EXPECT_EQ(SampleDeck(), printed);
    EXPECT_EQ(printed.first(), "秋の田の かりほの庵の 苫をあらみ わが衣手は 露にぬれつつ");
    EXPECT_EQ(printed.last(), "百敷や 古き軒端の しのぶにも なほあまりある 昔なりけり");

    QFile file(QStringLiteral(KOEFUDA_SAMPLE_DECK));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(DetectEncoding(bytes).encoding, TextEncoding::CodePage932);
    EXPECT_EQ(bytes.count("\r\n"), 100);
    EXPECT_EQ(bytes.count('\n'), 100);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

// Whether the kana of a printed phrase, in historical spelling, are those of its reading in
// order, with kanji standing for any reading: a printed kana that its reading does not have is a
// misprint (or a misread reading). てふ and けふ are read ちょう and きょう, the auxiliary む ん;
// は-row kana inside a word are read わ-row, ゐ ゑ を as い え お, ぢ づ as じ ず.
bool KanaAgree(const QString& printed, const QString& reading) {
    const QString kana = QString(printed)
                             .replace(QStringLiteral("てふ"), QStringLiteral("ちょう"))
                             .replace(QStringLiteral("けふ"), QStringLiteral("きょう"));
    const QString read = ToHiragana(reading);
    static const QHash<QChar, QString> kSpokenAs = {
        {u'は', QStringLiteral("わ")}, {u'ひ', QStringLiteral("い")}, {u'ふ', QStringLiteral("う")},
        {u'へ', QStringLiteral("え")}, {u'ほ', QStringLiteral("お")}, {u'ゐ', QStringLiteral("い")},
        {u'ゑ', QStringLiteral("え")}, {u'を', QStringLiteral("お")}, {u'ぢ', QStringLiteral("じ")},
        {u'づ', QStringLiteral("ず")}, {u'む', QStringLiteral("ん")},
    };
    qsizetype at = 0;
    for (const QChar c : kana) {
        if (!IsHiragana(c)) continue;
        const QString sounds = QString(c) + kSpokenAs.value(c);
        while (at < read.size() && !sounds.contains(read[at])) ++at;
        if (at == read.size()) return false;
        ++at;
    }
    return true;
}

// Each poem of the table printed and read phrase by phrase alike, the printed card in kanji and
// kana, the reading in kana only.
TEST(SampleDeckTest, EachPrintedCardAgreesWithItsReading) {
    const QRegularExpression fivePhrasesOfKana(
        QStringLiteral("^[\\x{3041}-\\x{3096}\\x{30A1}-\\x{30F6}]+( "
                       "[\\x{3041}-\\x{3096}\\x{30A1}-\\x{30F6}]+){4}$"));
    for (int i = 0; i < 100; ++i) {
        const HyakuninIsshuPoem& poem = HyakuninIsshu()[i];
        EXPECT_TRUE(fivePhrasesOfKana.match(poem.reading).hasMatch()) << "poem " << i + 1;
        EXPECT_TRUE(HasKanji(poem.printed)) << "poem " << i + 1;
        const QStringList printed = poem.printed.split(u' ');
        const QStringList read = poem.reading.split(u' ');
        ASSERT_EQ(printed.size(), 5) << "poem " << i + 1;
        for (qsizetype phrase = 0; phrase < 5; ++phrase) {
            EXPECT_TRUE(KanaAgree(printed[phrase], read[phrase]))
                << "poem " << i + 1 << ": " << printed[phrase].toStdString() << " is not "
                << read[phrase].toStdString();
        }
    }
}

TEST(SampleDeckTest, EachPrintedCardIsReadAsItsReading) {
    for (const HyakuninIsshuPoem& poem : HyakuninIsshu()) {
        EXPECT_EQ(SpokenJapanese(poem.printed), poem.reading) << poem.printed.toStdString();
        EXPECT_EQ(SpokenJapaneseInKana(poem.printed), ToHiragana(poem.reading))
            << poem.printed.toStdString();
    }
}

}  // namespace
