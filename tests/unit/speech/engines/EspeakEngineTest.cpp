// eSpeak NG's voice list and its data folder.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "speech/engines/espeak/EspeakEngine.h"
#include "tests/unit/speech/engines/EngineTesting.h"

namespace {

TEST(EspeakEngineTest, EveryListedVoiceCanBeSelected) {
    EspeakEngine engine;
    const QList<Voice> voices = engine.Voices();
    if (voices.isEmpty()) {
        GTEST_SKIP() << "eSpeak NG has no voices installed";
    }
    for (const Voice& voice : voices) {
        EXPECT_EQ(voice.engine, QStringLiteral("eSpeak NG"));
        EXPECT_EQ(voice.language, voice.language.toLower());
        EXPECT_NO_THROW(Record(engine, voice, QStringLiteral("1"))) << voice.name.toStdString();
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
    if (voices.isEmpty()) {
        GTEST_SKIP() << "eSpeak NG has no voices installed";
    }
    EXPECT_FALSE(Record(installed, voices.front(), kPoem).samples.empty());
}

}  // namespace
