// The sound server failing under the reader window, with the real speech control and engines.
// Runs under scripts/with-sound-server.sh (PulseAudio or PipeWire); the tests take the server
// away and bring it back on the same socket, as a desktop session does when its sound server
// restarts, or make it hang. Each attempt to speak while it fails shows the error once; the first
// after it is back is heard; the deck is untouched throughout, and closing the window leaves no
// thread or process behind.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/faults/FaultTesting.h"
#include "tests/support/audio/SinkMonitor.h"
#include "tests/support/audio/SoundServer.h"
#include "tests/support/control/RealControl.h"
#include "tests/support/testing/Processes.h"
#include "tests/support/testing/TestSupport.h"
#include "ui/Unit1.h"

namespace {

constexpr int kPatienceMs = 60000;
const QString kSoundServer = QStringLiteral("サウンドサーバー");
// Whole poems, long enough to be still heard when the server is taken away.
const QStringList kPoems = {
    QStringLiteral("あきのたの かりおのいおの とまをあらみ わがころもでわ つゆにぬれつつ"),
    QStringLiteral("はるすぎて なつきにけらし しろたえの ころもほすちょう あまのかぐやま"),
    QStringLiteral("ちはやぶる かみよもきかず たつたがわ からくれないに みずくくるとわ")};

class SoundServerFaultTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_FALSE(SoundServer::Kind().isEmpty()) << "run under scripts/with-sound-server.sh";
        deck.WriteCardFile(kPoems.join(u'\n').toUtf8());
        control = ScopedRealControl::ToSoundServer();
        StartLibraryThreads();
        threads = ThreadCount();
        processes = RunningDescendants();
    }

    // Checks the errors that one utterance showed: one, about the sound server.
    static void ExpectShownOnce(const QStringList& shown) {
        ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join(u'\n'));
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("ESpeechError: 音声「")))
            << qPrintable(shown[0]);
        EXPECT_TRUE(shown[0].contains(kSoundServer)) << qPrintable(shown[0]);
    }

    // Presses the button and waits for the sound to be heard at the sink, or for an error.
    // Gives the errors shown meanwhile.
    QStringList ClickAndListen(QAbstractButton* button, SinkMonitor& monitor) {
        const qsizetype start = monitor.Position();
        QStringList shown;
        Click(button);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                shown << errors.Take();
                return monitor.LoudSince(start) > 0 || !shown.isEmpty();
            },
            kPatienceMs));
        return shown;
    }

    // Prepares the deck and reads a card, each heard at the sink; gives the deck after the Read.
    Deck ReadACard(TForm1& form) {
        SinkMonitor monitor;
        EXPECT_TRUE(monitor.WaitForStarted());
        EXPECT_EQ(ClickAndListen(form.Button1, monitor), QStringList());
        EXPECT_EQ(ClickAndListen(form.Button2, monitor), QStringList());
        EXPECT_TRUE(kPoems.contains(form.LastCard)) << qPrintable(form.LastCard);
        return AfterOneRead(kPoems, form.LastCard);
    }

    // With the server answering again: Once more is heard with no error since the fault's,
    // stopped, and heard again with none since; the deck is still as the Read left it.
    void ExpectOnceMoreHeard(TForm1& form, const Deck& afterRead) {
        SinkMonitor monitor;
        ASSERT_TRUE(monitor.WaitForStarted());
        EXPECT_EQ(ClickAndListen(form.Button3, monitor), QStringList());
        Click(form.Button4);
        EXPECT_EQ(ClickAndListen(form.Button3, monitor), QStringList());
        EXPECT_EQ(DeckOf(form), afterRead);
    }

    void ExpectNothingLeftBehind() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return RunningDescendants() == processes; }, kPatienceMs))
            << RunningDescendants().size() << " processes left";
        EXPECT_EQ(ThreadCount(), threads);
    }

    DeckFolder deck;
    CapturedErrors errors;
    std::unique_ptr<ScopedRealControl> control;
    qsizetype threads = 0;
    std::vector<pid_t> processes;
};

TEST_F(SoundServerFaultTest, AbsentAtStartEachAttemptShowsTheErrorAndTheFirstAfterItIsUpIsHeard) {
    ASSERT_TRUE(SoundServer::Stop());
    {
        TForm1 form;
        form.show();

        Click(form.Button1);
        ExpectShownOnce(ErrorsWhenShown(errors, 1));
        EXPECT_EQ(DeckOf(form), (Deck{kPoems, {}, {}}));
        Click(form.Button2);
        ExpectShownOnce(ErrorsWhenShown(errors, 1));
        ASSERT_TRUE(kPoems.contains(form.LastCard)) << qPrintable(form.LastCard);
        const Deck afterRead = AfterOneRead(kPoems, form.LastCard);
        EXPECT_EQ(DeckOf(form), afterRead);

        ASSERT_TRUE(SoundServer::Start());
        ExpectOnceMoreHeard(form, afterRead);
    }
    ExpectNothingLeftBehind();
}

// The server is killed while a card is heard and comes back after the parameter's milliseconds.
TEST_P(SoundServerFaultTest, KilledWhileSpeakingShowsTheErrorOnceAndTheFirstAfterItsReturnIsHeard) {
    {
        TForm1 form;
        form.show();
        const Deck afterRead = ReadACard(form);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(SoundServer::Stop());
        ExpectShownOnce(ErrorsWhenShown(errors, 1));

        QTest::qWait(GetParam());
        ASSERT_TRUE(SoundServer::Start());
        ExpectOnceMoreHeard(form, afterRead);
    }
    ExpectNothingLeftBehind();
}

// The server hangs while a card is heard: it stays connected and stops asking for the audio.
TEST_F(SoundServerFaultTest,
       HungWhileSpeakingShowsThatItDoesNotAnswerAndTheFirstAfterItRunsOnIsHeard) {
    {
        TForm1 form;
        form.show();
        const Deck afterRead = ReadACard(form);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(SoundServer::Pause());
        const QStringList shown = ErrorsWhenShown(errors, 1);
        ASSERT_TRUE(SoundServer::Resume());
        ExpectShownOnce(shown);
        EXPECT_TRUE(shown.value(0).contains(QStringLiteral("サウンドサーバーが応答しません")))
            << qPrintable(shown.join(u'\n'));
        ExpectOnceMoreHeard(form, afterRead);
    }
    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Outage, SoundServerFaultTest, ::testing::Values(500, 5000, 30000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "ms";
                         });

}  // namespace
