// Open JTalk's voice discovery, phrasing and faults, with small stand-in programs; its runs
// started ahead, with the installed program.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "speech/engines/openjtalk/OpenJTalkEngine.h"
#include "speech/engines/openjtalk/Phrases.h"
#include "tests/support/testing/Processes.h"
#include "tests/unit/speech/engines/EngineTesting.h"

namespace {

using namespace std::chrono_literals;

const QString kFixtures = QStringLiteral(KOEFUDA_ENGINE_FIXTURES);
const QString kVoices = kFixtures + QStringLiteral("/voices");

OpenJTalkConfig StandInConfig(const QString& program) {
    OpenJTalkConfig config;
    // The stand-ins are the fixtures' shell scripts; other names are looked up on PATH.
    config.program =
        program.endsWith(QLatin1String(".sh")) ? kFixtures + QLatin1Char('/') + program : program;
    config.dictionary = kFixtures;
    config.voiceFolders = {kVoices};
    return config;
}

const Voice kStandInVoice{
    QStringLiteral("Open JTalk"), QStringLiteral("nitech-like-voice"), QStringLiteral("ja"),
    kVoices + QStringLiteral("/nitech-like-voice/nitech_like_voice.htsvoice")};

struct Discovery {
    const char* name;
    QString program;
    QString dictionary;
    QStringList folders;
    QStringList expectedNames;
};

std::ostream& operator<<(std::ostream& out, const Discovery& discovery) {
    return out << discovery.name;
}

class VoiceDiscoveryTest : public testing::TestWithParam<Discovery> {};

TEST_P(VoiceDiscoveryTest, FindsVoiceFilesOnlyWhenProgramAndDictionaryExist) {
    const Discovery& discovery = GetParam();
    OpenJTalkConfig config = StandInConfig(discovery.program);
    config.dictionary = discovery.dictionary;
    config.voiceFolders = discovery.folders;

    QStringList names;
    for (const Voice& voice : OpenJTalkEngine(config).Voices()) {
        names.append(voice.name);
        EXPECT_EQ(voice.engine, QStringLiteral("Open JTalk"));
        EXPECT_EQ(voice.language, QStringLiteral("ja"));
        EXPECT_TRUE(voice.id.startsWith(kVoices)) << voice.id.toStdString();
        EXPECT_TRUE(voice.id.endsWith(QStringLiteral(".htsvoice"))) << voice.id.toStdString();
    }
    EXPECT_EQ(names, discovery.expectedNames);
}

INSTANTIATE_TEST_SUITE_P(
    Installations, VoiceDiscoveryTest,
    testing::Values(
        Discovery{"Complete",
                  "garbage.sh",
                  kFixtures,
                  {kVoices},
                  {"nitech-like-voice", "calm", "lively"}},
        Discovery{
            "ProgramOnPath", "sh", kFixtures, {kVoices}, {"nitech-like-voice", "calm", "lively"}},
        Discovery{"ProgramMissing", "koefuda-no-such-synthesiser", kFixtures, {kVoices}, {}},
        Discovery{"DictionaryMissing", "garbage.sh", kFixtures + "/no-dictionary", {kVoices}, {}},
        Discovery{"VoiceFolderMissing", "garbage.sh", kFixtures, {kFixtures + "/no-voices"}, {}}),
    [](const testing::TestParamInfo<Discovery>& info) { return info.param.name; });

struct Fault {
    const char* name;
    QString program;
    QStringList expectedInCause;
};

std::ostream& operator<<(std::ostream& out, const Fault& fault) {
    return out << fault.name;
}

class FaultTest : public testing::TestWithParam<Fault> {};

TEST_P(FaultTest, RaisesWithItsCauseAndLeavesNoChild) {
    OpenJTalkConfig config = StandInConfig(GetParam().program);
    config.timeLimit = 300ms;
    config.timeLimitPerCharacter = 0ms;
    OpenJTalkEngine engine(config);

    try {
        Record(engine, kStandInVoice, kProse);
        ADD_FAILURE() << "no SynthesisError";
    } catch (const SynthesisError& error) {
        for (const QString& part : GetParam().expectedInCause) {
            EXPECT_TRUE(error.Cause().contains(part))
                << error.Cause().toStdString() << " lacks " << part.toStdString();
        }
    }
    EXPECT_TRUE(ChildProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, FaultTest,
    testing::Values(Fault{"ProgramMissing",
                          "koefuda-no-such-synthesiser",
                          {"koefuda-no-such-synthesiser", "見つかりません"}},
                    Fault{"Crash", "crash.sh", {"シグナル 11", "SIGSEGV", "異常終了"}},
                    Fault{
                        "ExitCode", "fail.sh", {"終了コード 3", "waveform cannot be synthesized"}},
                    Fault{"PastTimeLimit", "hang.sh", {"制限時間 0.3 秒"}},
                    Fault{"Garbage", "garbage.sh", {"WAVE 形式ではありません"}},
                    Fault{"TruncatedWave", "truncated.sh", {"途中で切れています"}}),
    [](const testing::TestParamInfo<Fault>& info) { return info.param.name; });

TEST(OpenJTalkEngineTest, CancelKillsTheRunningProgramAndWhatItStarted) {
    OpenJTalkConfig config = StandInConfig(QStringLiteral("hang.sh"));
    config.timeLimit = 600s;  // only the cancel can end this run
    OpenJTalkEngine engine(config);

    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    pid_t running = 0;
    std::thread canceller([&] {
        while (!finished) {
            const std::vector<pid_t> children = ChildProcesses();
            // Once the shell has started its sleep, the group holds both.
            if (!children.empty() && RunningProcessesInGroup(children.front()).size() >= 2) {
                running = children.front();
                cancel = true;
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    EXPECT_NO_THROW(Record(engine, kStandInVoice, kProse, cancel));
    finished = true;
    canceller.join();

    ASSERT_NE(running, 0);
    EXPECT_TRUE(ChildProcesses().empty());
    // SIGKILL has been sent to the group; its members die as the kernel gets to them.
    for (int wait = 0; wait < 1000 && !RunningProcessesInGroup(running).empty(); ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(RunningProcessesInGroup(running).empty());
}

// Waiting for a text: the runs of the program started ahead.
std::size_t WaitingChildren() {
    const std::vector<pid_t> children = ChildProcesses();
    return std::count_if(children.begin(), children.end(),
                         [](pid_t child) { return WaitsForInput(child); });
}

// A poem takes a run started ahead for its first phrase only, so that a text spoken while it is
// being prepared finds the other one waiting.
TEST(OpenJTalkEngineTest, APoemLeavesARunStartedAheadForATextSpokenBesideIt) {
    OpenJTalkConfig config;
    config.keepSpareProcesses = true;
    OpenJTalkEngine engine(config);
    const QList<Voice> voices = engine.Voices();
    ASSERT_FALSE(voices.isEmpty()) << "Open JTalk with a voice is installed";
    Record(engine, voices.front(), kPoem);
    for (int wait = 0; wait < 3000 && WaitingChildren() < 2; ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(WaitingChildren(), 2u);

    std::atomic<bool> cancel{false};
    std::size_t fewestWaiting = 2;
    const Recording poem = Record(engine, voices.front(), kPoem, cancel, [&](const Recording&) {
        fewestWaiting = std::min(fewestWaiting, WaitingChildren());
    });
    EXPECT_GT(poem.pieces, 5) << "each phrase was handed on";
    EXPECT_EQ(fewestWaiting, 1u);
}

struct Phrasing {
    const char* name;
    QString text;
    qsizetype maxLength;
    QStringList expected;
};

std::ostream& operator<<(std::ostream& out, const Phrasing& phrasing) {
    return out << phrasing.name;
}

class PhrasingTest : public testing::TestWithParam<Phrasing> {};

TEST_P(PhrasingTest, SplitsAtSpacesAndPunctuation) {
    EXPECT_EQ(SplitIntoPhrases(GetParam().text, GetParam().maxLength), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PhrasingTest,
    testing::Values(Phrasing{"Spaces",
                             "あきのたの かりおのいおの\u3000とまをあらみ\nわが  ころもでわ",
                             60,
                             {"あきのたの", "かりおのいおの", "とまをあらみ", "わが",
                              "ころもでわ"}},
                    Phrasing{"Punctuation",
                             "はい。いいえ、そうです！ 3.14",
                             60,
                             {"はい。", "いいえ、", "そうです！", "3.14"}},
                    Phrasing{"NothingToSay", " 。 ♪ \n", 60, {}},
                    Phrasing{"LongRun",
                             QString(25, QChar(0x3042)),
                             10,
                             {QString(10, QChar(0x3042)), QString(10, QChar(0x3042)),
                              QString(5, QChar(0x3042))}},
                    Phrasing{"SurrogatePairAtTheCut", "あ𠮷𠮷𠮷", 4, {"あ𠮷𠮷", "𠮷"}}),
    [](const testing::TestParamInfo<Phrasing>& info) { return info.param.name; });

}  // namespace
