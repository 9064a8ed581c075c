// The installed synthesisers, each speaking real text with its Japanese voice.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "speech/engines/espeak/EspeakEngine.h"
#include "speech/engines/openjtalk/OpenJTalkEngine.h"
#include "tests/support/testing/Processes.h"
#include "tests/support/testing/TestSupport.h"
#include "tests/unit/speech/engines/EngineTesting.h"

namespace {

struct InstalledEngine {
    const char* name;
    const char* absentVoicesName;  // as KOEFUDA_TEST_ABSENT_VOICES names the engine
    std::function<std::unique_ptr<SpeechEngine>()> make;
    QString preferredVoice;  // part of the voice name to take when several are installed
};

std::ostream& operator<<(std::ostream& out, const InstalledEngine& engine) {
    return out << engine.name;
}

// The first voice of the language, or the first whose name holds preferredName.
std::optional<Voice> FindVoice(const SpeechEngine& engine, const QString& language,
                               const QString& preferredName = {}) {
    std::optional<Voice> first;
    for (const Voice& voice : engine.Voices()) {
        if (voice.language != language) {
            continue;
        }
        if (!preferredName.isEmpty() && voice.name.contains(preferredName)) {
            return voice;
        }
        if (!first) {
            first = voice;
        }
    }
    return first;
}

QString Texts(int count) {
    // Every kind of break between them: a space, a full-width space, a line break.
    static const QStringList kBreaks = {QStringLiteral(" "), QStringLiteral("\u3000"),
                                        QStringLiteral("\n")};
    QString text;
    for (int i = 0; i < count; ++i) {
        text += (i ? kBreaks[i % kBreaks.size()] : QString()) + kProse;
    }
    return text;
}

class InstalledEngineTest : public testing::TestWithParam<InstalledEngine> {
protected:
    void SetUp() override {
        engine_ = GetParam().make();
        const std::optional<Voice> voice =
            FindVoice(*engine_, QStringLiteral("ja"), GetParam().preferredVoice);
        if (!RequireVoice(voice.has_value(), GetParam().absentVoicesName,
                          QStringLiteral("%1's Japanese voice").arg(GetParam().name))) {
            return;
        }
        voice_ = *voice;
    }

    std::unique_ptr<SpeechEngine> engine_;
    Voice voice_;
};

TEST(VoiceTest, IsJapaneseForTheLanguageWithOrWithoutARegion) {
    const struct {
        const char* language;
        bool japanese;
    } cases[] = {{"ja", true},   {"ja-JP", true}, {"ja-jp", true},  {"JA", true},
                 {"jam", false}, {"jv", false},   {"en-ja", false}, {"", false}};
    for (const auto& c : cases) {
        const Voice voice{{}, {}, QString::fromLatin1(c.language), {}};
        EXPECT_EQ(voice.IsJapanese(), c.japanese) << c.language;
    }
}

TEST_P(InstalledEngineTest, NamesEveryVoice) {
    const QList<Voice> voices = engine_->Voices();
    ASSERT_FALSE(voices.isEmpty());
    for (const Voice& voice : voices) {
        EXPECT_FALSE(voice.engine.isEmpty());
        EXPECT_FALSE(voice.name.isEmpty());
        EXPECT_FALSE(voice.id.isEmpty());
    }
}

TEST_P(InstalledEngineTest, SpeaksATextPromptlyAndWithoutGaps) {
    const Recording poem = Record(*engine_, voice_, kProse);

    EXPECT_GT(poem.sampleRate, 8000);
    EXPECT_GE(poem.Seconds(), 2.0);
    EXPECT_LE(poem.Seconds(), 10.0);
    EXPECT_GT(poem.RootMeanSquare(), 500.0) << "the audio is (nearly) silent";
    // Silence before the first sound is heard as a late start.
    EXPECT_LE(poem.LeadingSilence(), 0.005);
    EXPECT_LT(poem.LongestPause(), 0.5);
}

TEST_P(InstalledEngineTest, SpeaksALongTextInFullPieceByPiece) {
    const Recording poem = Record(*engine_, voice_, kProse);
    const Recording poems = Record(*engine_, voice_, Texts(20));

    EXPECT_GT(poems.Seconds(), 16 * poem.Seconds());
    EXPECT_LT(poems.Seconds(), 24 * poem.Seconds());
    EXPECT_GE(poems.pieces, 20);
    EXPECT_LT(poems.LongestPause(), 0.5);
}

TEST_P(InstalledEngineTest, CancelStopsTheSynthesisAndLeavesNoChild) {
    std::atomic<bool> cancel{false};
    int piecesAfterCancel = 0;
    const Recording recording = Record(*engine_, voice_, Texts(20), cancel, [&](const Recording&) {
        piecesAfterCancel += cancel.load() ? 1 : 0;
        cancel = true;
    });

    EXPECT_EQ(recording.pieces, 1);
    EXPECT_EQ(piecesAfterCancel, 0);
    EXPECT_TRUE(ChildProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Engines, InstalledEngineTest,
    testing::Values(InstalledEngine{"OpenJTalk", "openjtalk",
                                    [] { return std::make_unique<OpenJTalkEngine>(); },
                                    QStringLiteral("m001")},
                    InstalledEngine{"EspeakNg", "espeak",
                                    [] { return std::make_unique<EspeakEngine>(); }, QString()}),
    [](const testing::TestParamInfo<InstalledEngine>& info) { return info.param.name; });

struct VoicePair {
    const char* name;
    // Each engine as KOEFUDA_TEST_ABSENT_VOICES names it, how to make it, and its voice.
    const char* firstEngine;
    std::function<std::unique_ptr<SpeechEngine>()> makeFirst;
    QString firstLanguage, firstName;
    const char* secondEngine;
    std::function<std::unique_ptr<SpeechEngine>()> makeSecond;
    QString secondLanguage, secondName;
};

std::ostream& operator<<(std::ostream& out, const VoicePair& pair) {
    return out << pair.name;
}

class DifferentVoicesTest : public testing::TestWithParam<VoicePair> {};

TEST_P(DifferentVoicesTest, GiveDifferentAudio) {
    const VoicePair& pair = GetParam();
    const auto first = pair.makeFirst();
    const auto second = pair.makeSecond();
    const std::optional<Voice> firstVoice = FindVoice(*first, pair.firstLanguage, pair.firstName);
    const std::optional<Voice> secondVoice =
        FindVoice(*second, pair.secondLanguage, pair.secondName);
    if (!RequireVoice(firstVoice.has_value(), pair.firstEngine,
                      pair.firstLanguage + u' ' + pair.firstName) ||
        !RequireVoice(secondVoice.has_value(), pair.secondEngine,
                      pair.secondLanguage + u' ' + pair.secondName)) {
        return;
    }
    ASSERT_NE(firstVoice->id, secondVoice->id);

    const Recording a = Record(*first, *firstVoice, kPoem);
    const Recording b = Record(*second, *secondVoice, kPoem);

    ASSERT_FALSE(a.samples.empty());
    ASSERT_FALSE(b.samples.empty());
    EXPECT_TRUE(a.sampleRate != b.sampleRate || a.samples != b.samples);
}

const auto kOpenJTalk = [] { return std::make_unique<OpenJTalkEngine>(); };
const auto kEspeak = [] { return std::make_unique<EspeakEngine>(); };

INSTANTIATE_TEST_SUITE_P(
    Voices, DifferentVoicesTest,
    testing::Values(VoicePair{"OpenJTalkAndEspeak", "openjtalk", kOpenJTalk, QStringLiteral("ja"),
                              QStringLiteral("m001"), "espeak", kEspeak, QStringLiteral("ja"),
                              QString()},
                    VoicePair{"EspeakJapaneseAndEnglish", "espeak", kEspeak, QStringLiteral("ja"),
                              QString(), "espeak", kEspeak, QStringLiteral("en-us"), QString()}),
    [](const testing::TestParamInfo<VoicePair>& info) { return info.param.name; });

}  // namespace
