// Runs under scripts/with-sound-server.sh: the real control speaks through the real sound output
// into the private server's null sink, and the sink's monitor is recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "platform/ClassFactory.h"
#include "speech/HTTSLib_OCX.h"
#include "speech/control/TextToSpeechControl.h"
#include "tests/support/audio/SinkMonitor.h"
#include "tests/support/audio/SoundServer.h"
#include "tests/support/testing/TestSupport.h"

namespace {

const QString kPoem =
    QStringLiteral("あきのたの かりおのいおの とまをあらみ わがころもでわ つゆにぬれつつ");
constexpr int kPatienceMs = 60000;

class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SoundServer::Kind().isEmpty()) << "run under scripts/with-sound-server.sh";
        ASSERT_TRUE(monitor.WaitForStarted());
        RegisterTextToSpeechControl();
        speech = std::make_unique<TTextToSpeech>();
        speech->OnSpeakingDone = [this](QObject*) { ++done; };
    }
    void TearDown() override {
        speech.reset();
        ControlClassFactory::Unregister(CLSID_TextToSpeech);
    }

    void SpeakAndWait(const QString& text) {
        const int before = done;
        speech->Speak(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done > before || !errors.Take().isEmpty(); },
                                    kPatienceMs));
        ASSERT_EQ(done, before + 1) << "speech broke off";
    }

    SinkMonitor monitor;
    std::unique_ptr<TTextToSpeech> speech;
    int done = 0;
    CapturedErrors errors;
};

TEST_F(SoundServerTest, SpokenJapaneseReachesTheSinkAndStopSilencesIt) {
    // The first stream of a new server takes a while to be heard.
    SpeakAndWait(QStringLiteral("あ"));

    qsizetype start = monitor.Position();
    SpeakAndWait(kPoem);
    QTest::qWait(200);  // the end of the stream on its way through the server
    EXPECT_GT(monitor.LoudSince(start), SinkMonitor::kSampleRate)
        << "less than a second of sound arrived";

    start = monitor.Position();
    speech->Speak(kPoem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.LoudSince(start) > 0; }, kPatienceMs));
    speech->StopSpeaking();
    QTest::qWait(300);
    const qsizetype afterStop = monitor.Position();
    QTest::qWait(300);
    EXPECT_GT(monitor.Position(), afterStop) << "the monitor stopped recording";
    EXPECT_EQ(monitor.LoudSince(afterStop), 0) << "sound went on after StopSpeaking";
    EXPECT_TRUE(errors.Take().isEmpty());
}

TEST_F(SoundServerTest, TheServerGoingAwayWhileSpeakingIsReportedOnce) {
    SpeakAndWait(QStringLiteral("あ"));
    const qsizetype start = monitor.Position();
    speech->Speak(kPoem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.LoudSince(start) > 0; }, kPatienceMs));
    ASSERT_TRUE(SoundServer::Stop());

    QStringList reported;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            reported << errors.Take();
            return !reported.isEmpty();
        },
        kPatienceMs));
    QTest::qWait(300);
    reported << errors.Take();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("ESpeechError: ")))
        << qPrintable(reported[0]);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("サウンドサーバー")))
        << qPrintable(reported[0]);

    // The control is still there to be asked, and reports the next failure again.
    speech->StopSpeaking();
    speech->Speak(QStringLiteral("あ"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return errors.Take().size() == 1; }, kPatienceMs));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
