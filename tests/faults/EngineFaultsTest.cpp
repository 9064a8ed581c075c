// Faults of a synthesiser as a player meets them: the reader window with the real speech control,
// Open JTalk played by a stand-in program that misbehaves (the default voice), the real eSpeak NG
// beside it, and an output that records what would be played.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "speech/engines/espeak/EspeakEngine.h"
#include "speech/engines/openjtalk/OpenJTalkEngine.h"
#include "tests/faults/FaultTesting.h"
#include "tests/support/control/RealControl.h"
#include "tests/support/testing/Processes.h"
#include "tests/support/testing/TestSupport.h"
#include "ui/Unit1.h"

namespace {

const QString kFixtures = QStringLiteral(KOEFUDA_ENGINE_FIXTURES);
const QString kFaultyVoice = QStringLiteral("Open JTalk nitech-jp-atr503-m001 (日本語)");
constexpr int kPatienceMs = 60000;
// Short, so that the hanging program is stopped soon; the others run under the program's own
// limit, which a loaded machine never meets.
constexpr std::chrono::milliseconds kHangLimit{300};

struct EngineFault {
    const char* name;
    const char* standIn;    // the program that plays open_jtalk
    bool goneAfterListing;  // deleted once the control has listed the voices
    const char* cause;      // what the message tells the user
    bool hangs = false;     // runs under kHangLimit
};

const EngineFault kFaults[] = {
    {"ProgramGone", "fail.sh", true, "が見つかりません"},
    {"Crash", "crash.sh", false, "シグナル 11 (SIGSEGV) で異常終了しました"},
    {"Hang", "hang.sh", false, "制限時間 0.3 秒を過ぎても終わらないため止めました", true},
    {"Garbage", "garbage.sh", false, "出力が WAVE 形式ではありません"},
    {"TruncatedWave", "truncated.sh", false, "出力が途中で切れています"},
    {"Refusal", "fail.sh", false,
     "終了コード 3 で終了しました (Error: waveform cannot be synthesized.)"},
    {"EndlessOutput", "endless.sh", false, "出力が大きすぎます"},
};

// Open JTalk whose program is deleted as soon as the control has listed its voices.
class OpenJTalkWhoseProgramGoes : public OpenJTalkEngine {
public:
    explicit OpenJTalkWhoseProgramGoes(const OpenJTalkConfig& config)
        : OpenJTalkEngine(config), program_(config.program) {}
    QList<Voice> Voices() const override {
        const QList<Voice> voices = OpenJTalkEngine::Voices();
        QFile::remove(program_);
        return voices;
    }

private:
    QString program_;
};

class EngineFaultTest : public ::testing::TestWithParam<EngineFault> {
protected:
    EngineFaultTest() {
        AdoptOrphans();
        StartLibraryThreads();
        threads = ThreadCount();
        processes = RunningDescendants();

        const QString program = folder.filePath(QStringLiteral("open_jtalk"));
        QFile::copy(kFixtures + u'/' + QLatin1String(GetParam().standIn), program);
        deck.WriteCardFile(kCards.join(u'\n').toUtf8());

        control.emplace(recording, [program, fault = GetParam()]() -> Engines {
            OpenJTalkConfig openJTalk;
            openJTalk.program = program;
            if (fault.hangs) {
                openJTalk.timeLimit = kHangLimit;
                openJTalk.timeLimitPerCharacter = std::chrono::milliseconds(0);
            }
            return {fault.goneAfterListing ? std::make_shared<OpenJTalkWhoseProgramGoes>(openJTalk)
                                           : std::make_shared<OpenJTalkEngine>(openJTalk),
                    std::make_shared<EspeakEngine>()};
        });
    }

    // The one error the faulty utterance shows, checked.
    void ExpectShownOnce(const QStringList& shown) {
        ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join(u'\n'));
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("ESpeechError: 音声「") + kFaultyVoice +
                                        QStringLiteral("」で読み上げできませんでした: ")))
            << qPrintable(shown[0]);
        EXPECT_TRUE(shown[0].contains(QString::fromUtf8(GetParam().cause))) << qPrintable(shown[0]);
    }

    // The control may synthesise ahead what it expects to speak next, with the faulty program
    // too: that ends within the program's bound and leaves no process. It shows nothing until it
    // is spoken, which the next step's errors tell.
    void ExpectBackgroundWorkEnds() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return RunningDescendants() == processes; }, kPatienceMs))
            << RunningDescendants().size() << " processes left";
    }

    QTemporaryDir folder;
    DeckFolder deck;
    std::shared_ptr<AudioRecording> recording = std::make_shared<AudioRecording>();
    std::optional<ScopedRealControl> control;
    CapturedErrors errors;
    qsizetype threads = 0;
    std::vector<pid_t> processes;
};

TEST_P(EngineFaultTest, IsShownOnceAndTheDeckAndAnotherVoiceCarryOn) {
    {
        TForm1 form;
        form.show();

        // Prepare's announcement meets the fault.
        SCOPED_TRACE("after Prepare");
        Click(form.Button1);
        ExpectShownOnce(ErrorsWhenShown(errors, 1));
        EXPECT_EQ(DeckOf(form), (Deck{kCards, {}, {}}));
        ExpectBackgroundWorkEnds();

        // So does the card that Read draws, and its error is the only one since Prepare's.
        SCOPED_TRACE("after Read");
        Click(form.Button2);
        ExpectShownOnce(ErrorsWhenShown(errors, 1));
        ASSERT_TRUE(kCards.contains(form.LastCard)) << qPrintable(form.LastCard);
        const Deck afterRead = AfterOneRead(kCards, form.LastCard);
        EXPECT_EQ(DeckOf(form), afterRead);
        ExpectBackgroundWorkEnds();
        EXPECT_TRUE(recording->streams.empty()) << "the faulty voice played something";

        // The player picks another voice and hears the card once more, with no error since
        // Read's.
        ASSERT_GT(ChooseJapaneseVoice(form, QStringLiteral("eSpeak NG")), 0);
        Click(form.Button3);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return recording->Last() && recording->Last()->finished; }, kPatienceMs))
            << "once more was not played";
        EXPECT_GT(recording->Last()->LoudSamples(), 1000u);
        const QStringList shown = errors.Take();
        EXPECT_TRUE(shown.isEmpty()) << qPrintable(shown.join(u'\n'));
        EXPECT_EQ(DeckOf(form), afterRead);
    }
    // A program killed as the window closed may take a moment to end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return RunningDescendants() == processes; }, kPatienceMs));
    EXPECT_EQ(ThreadCount(), threads);
}

INSTANTIATE_TEST_SUITE_P(Faults, EngineFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<EngineFault>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
