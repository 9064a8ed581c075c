// eSpeak NG's voice list and its data folder.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "speech/engines/espeak/EspeakEngine.h"
#include "tests/support/testing/TestSupport.h"
#include "tests/unit/speech/engines/EngineTesting.h"

namespace {

bool RequireEspeakVoices(const QList<Voice>& voices) {
    return RequireVoice(!voices.isEmpty(), "espeak", QStringLiteral("eSpeak NG's voices"));
}

// Every voice says a Latin letter aloud, which each of them spells; seven say nothing for a
// digit (Cherokee, Chuvash, Hebrew, Nogai, Quenya, Sindarin, Turkmen).
TEST(EspeakEngineTest, EveryListedVoiceCanBeSelectedAndSpeaks) {
    EspeakEngine engine;
    const QList<Voice> voices = engine.Voices();
    if (!RequireEspeakVoices(voices)) return;
    for (const Voice& voice : voices) {
        SCOPED_TRACE(voice.name.toStdString());
        EXPECT_EQ(voice.engine, QStringLiteral("eSpeak NG"));
        EXPECT_EQ(voice.language, voice.language.toLower());
        Recording letter;
        EXPECT_NO_THROW(letter = Record(engine, voice, QStringLiteral("a")));
        EXPECT_GT(letter.RootMeanSquare(), 500.0) << "the voice said nothing";
    }
}

// It would say "Chinese letter" for each kanji: a kanji card must take as long as its kana.
TEST(EspeakEngineTest, TheJapaneseVoiceReadsAKanjiCardAsItsKana) {
    EspeakEngine engine;
    const QList<Voice> voices = engine.Voices();
    const auto japanese = std::find_if(voices.begin(), voices.end(),
                                       [](const Voice& voice) { return voice.IsJapanese(); });
    if (!RequireVoice(japanese != voices.end(), "espeak",
                      QStringLiteral("eSpeak NG's Japanese voice"))) {
        return;
    }
    const QString kanji = QStringLiteral("天の原 ふりさけ見れば 春日なる 三笠の山に 出でし月かも");
    const QString kana =
        QStringLiteral("あまのはら ふりさけみれば かすがなる みかさのやまに いでしつきかも");
    EXPECT_EQ(engine.SpokenText(*japanese, kanji), kana);
    const double kanjiSamples = double(Record(engine, *japanese, kanji).samples.size());
    const double kanaSamples = double(Record(engine, *japanese, kana).samples.size());
    EXPECT_NEAR(kanjiSamples / kanaSamples, 1.0, 0.05);

    const auto english = std::find_if(voices.begin(), voices.end(),
                                      [](const Voice& voice) { return voice.language == "en"; });
    if (english != voices.end()) {
        EXPECT_EQ(engine.SpokenText(*english, kanji), kanji);
    }
}

TEST(EspeakEngineTest, AnEmptyDataFolderGivesNoVoicesAndRaises) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EspeakEngine engine({empty.path()});

    EXPECT_TRUE(engine.Voices().isEmpty());
    const Voice japanese{QStringLiteral("eSpeak NG"), QStringLiteral("Japanese"),
                         QStringLiteral("ja"), QStringLiteral("Japanese")};
    try {
        Record(engine, japanese, kPoem);
        ADD_FAILURE() << "no SynthesisError";
    } catch (const SynthesisError& error) {
        EXPECT_TRUE(error.Cause().contains(QStringLiteral("初期化できません")))
            << error.Cause().toStdString();
    }

    // The library is shared: an engine with the default data goes on working.
    EspeakEngine installed;
    const QList<Voice> voices = installed.Voices();
    if (!RequireEspeakVoices(voices)) return;
    EXPECT_FALSE(Record(installed, voices.front(), kPoem).samples.empty());
}

}  // namespace
