// The sound server failing under the reader window, with the real speech control and engines
// playing through Qt Multimedia. Runs under scripts/with-pulseaudio.sh; the tests stop the private
// server they are given and start a new one on the same socket, as a desktop session does when
// its sound server restarts.
//
// What Qt 6.4 does decides what the program can do here. Its PulseAudio backend keeps one
// connection for the whole process, made at the first use of an audio device. When that
// connection breaks it tries once more, three seconds later; when there is no server to connect
// to, at the start or at that one retry, it never tries again. So the program plays again only
// when the server is back within those three seconds, and never when there was no server at its
// first sound. Each attempt to speak meanwhile shows the error once.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "platform/ClassFactory.h"
#include "speech/control/TextToSpeechControl.h"
#include "tests/faults/FaultTesting.h"
#include "tests/support/audio/SinkMonitor.h"
#include "tests/support/testing/TestSupport.h"
#include "ui/Unit1.h"

namespace {

constexpr int kPatienceMs = 60000;
const QString kSoundServer = QStringLiteral("サウンドサーバー");

bool ServerAnswers() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished() && pactl.exitStatus() == QProcess::NormalExit &&
           pactl.exitCode() == 0;
}

class SoundServerFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_RUNTIME_PATH"))
            << "run under scripts/with-pulseaudio.sh";
        deck.WriteCardFile(kCards.join(u'\n').toUtf8());
        RegisterTextToSpeechControl();
    }
    void TearDown() override {
        ControlClassFactory::Unregister(CLSID_TextToSpeech);
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished();
        }
    }

    static void StopServer() {
        ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("exit")}), 0);
        ASSERT_TRUE(QTest::qWaitFor([] { return !ServerAnswers(); }, kPatienceMs));
    }

    // A new server on the socket of the old one, set up as scripts/with-pulseaudio.sh sets up its
    // own. It is this process's child, stopped at the end of the test.
    void StartServer() {
        server.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("-n"), QStringLiteral("--load=module-null-sink sink_name=test"),
             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1"),
             QStringLiteral("--log-target=file:%1/restarted.log")
                 .arg(qEnvironmentVariable("PULSE_RUNTIME_PATH"))});
        ASSERT_TRUE(server.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor(ServerAnswers, kPatienceMs));
        ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"),
                                    {QStringLiteral("set-default-sink"), QStringLiteral("test")}),
                  0);
    }

    // Checks the errors that one utterance showed: one, about the sound server.
    static void ExpectShownOnce(const QStringList& shown) {
        ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join(u'\n'));
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("ESpeechError: 音声「")))
            << qPrintable(shown[0]);
        EXPECT_TRUE(shown[0].contains(kSoundServer)) << qPrintable(shown[0]);
    }

    // Presses Once more as a player does while nothing is heard: waits for the card to be heard
    // or for the error, and tries again a second after each error, up to the given number of
    // times. Gives the number of failed attempts before the card was heard, or all of them.
    int OnceMoreUntilHeard(TForm1& form, SinkMonitor& monitor, int attempts) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const qsizetype start = monitor.Position();
            QStringList shown;
            Click(form.Button3);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    shown << errors.Take();
                    return monitor.LoudSince(start) > 0 || !shown.isEmpty();
                },
                kPatienceMs));
            if (shown.isEmpty()) return attempt;
            shown << ErrorsAfterWaitingFor(errors, 0);
            ExpectShownOnce(shown);
            EXPECT_EQ(monitor.LoudSince(start), 0) << "heard, and an error shown";
            QTest::qWait(1000);
        }
        return attempts;
    }

    DeckFolder deck;
    QProcess server;
    CapturedErrors errors;
};

TEST_F(SoundServerFaultTest, AbsentAtStartEachUtteranceShowsTheErrorOnceAndNoneIsHeardLater) {
    StopServer();
    TForm1 form;
    form.show();

    Click(form.Button1);
    ExpectShownOnce(ErrorsAfterWaitingFor(errors, 1));
    EXPECT_EQ(DeckOf(form), (Deck{kCards, {}, {}}));
    Click(form.Button2);
    ExpectShownOnce(ErrorsAfterWaitingFor(errors, 1));
    ASSERT_TRUE(kCards.contains(form.LastCard)) << qPrintable(form.LastCard);
    const Deck afterRead = AfterOneRead(kCards, form.LastCard);
    EXPECT_EQ(DeckOf(form), afterRead);

    // The server comes up. Five attempts over more than five seconds: Qt does not look for it.
    StartServer();
    SinkMonitor monitor;
    ASSERT_TRUE(monitor.WaitForStarted());
    EXPECT_EQ(OnceMoreUntilHeard(form, monitor, 5), 5);
    EXPECT_EQ(DeckOf(form), afterRead);
}

TEST_F(SoundServerFaultTest, KilledWhileSpeakingShowsTheErrorOnceAndSpeechIsHeardOnceItIsBack) {
    TForm1 form;
    form.show();
    int done = 0;
    form.TextToSpeech1->OnSpeakingDone = [&](QObject*) { ++done; };
    {
        SinkMonitor monitor;
        ASSERT_TRUE(monitor.WaitForStarted());
        Click(form.Button1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, kPatienceMs));
        ASSERT_GT(monitor.LoudSince(0), 0) << "the announcement was not heard";

        const qsizetype start = monitor.Position();
        Click(form.Button2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.LoudSince(start) > 0; }, kPatienceMs));
        StopServer();
    }
    QStringList shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown << errors.Take();
            return !shown.isEmpty();
        },
        kPatienceMs));
    // Back before Qt's one retry, three seconds after it lost the connection.
    StartServer();
    shown << ErrorsAfterWaitingFor(errors, 0);
    ExpectShownOnce(shown);
    ASSERT_TRUE(kCards.contains(form.LastCard)) << qPrintable(form.LastCard);
    const Deck afterRead = AfterOneRead(kCards, form.LastCard);
    EXPECT_EQ(DeckOf(form), afterRead);

    SinkMonitor monitor;
    ASSERT_TRUE(monitor.WaitForStarted());
    const int failed = OnceMoreUntilHeard(form, monitor, 10);
    EXPECT_LT(failed, 10) << "never heard again";
    std::printf("once more was heard at attempt %d, a second after each error\n", failed + 1);
    EXPECT_EQ(DeckOf(form), afterRead);
}

}  // namespace
