// Runs under scripts/with-sound-server.sh: the real control speaks through the real sound output
// into the private server's null sink, and the sink's monitor is recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <limits>

#include "speech/HTTSLib_OCX.h"
#include "tests/support/audio/Listening.h"
#include "tests/support/audio/SinkMonitor.h"
#include "tests/support/audio/SoundServer.h"
#include "tests/support/control/RealControl.h"
#include "tests/support/testing/TestSupport.h"

namespace {

using namespace std::chrono_literals;

const QString kPoem =
    QStringLiteral("あきのたの かりおのいおの とまをあらみ わがころもでわ つゆにぬれつつ");
const QString kCard = QStringLiteral("はるすぎて");
constexpr int kPatienceMs = 60000;
// Samples of the monitor's in a millisecond.
constexpr qsizetype kSamplesPerMs = SinkMonitor::kSampleRate / 1000;

class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SoundServer::Kind().isEmpty()) << "run under scripts/with-sound-server.sh";
        ASSERT_TRUE(monitor.WaitForStarted());
        control = ScopedRealControl::ToSoundServer();
        speech = std::make_unique<TTextToSpeech>();
        speech->OnSpeakingDone = [this](QObject*) { ++done; };
    }
    void TearDown() override {
        speech.reset();
        control.reset();
    }

    void SpeakAndWait(const QString& text) {
        const int before = done;
        speech->Speak(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done > before || !errors.Take().isEmpty(); },
                                    kPatienceMs));
        ASSERT_EQ(done, before + 1) << "speech broke off";
    }

    // Waits until the monitor has recorded the milliseconds past position: the sink's own
    // clock, which a busy machine does not hurry.
    void WaitForSinkTime(qsizetype position, qsizetype milliseconds) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return monitor.Position() >= position + milliseconds * kSamplesPerMs; },
            kPatienceMs))
            << "the monitor stopped recording";
    }

    // The engine mode of the engine's first Japanese voice; 0 when there is none.
    int JapaneseModeOf(const QString& engine) {
        for (int mode = 1; mode <= speech->EngineCount(); ++mode) {
            const QString name = speech->Speaker(mode);
            if (name.startsWith(engine) && name.contains(QStringLiteral("日本語"))) return mode;
        }
        return 0;
    }

    SinkMonitor monitor;
    std::unique_ptr<ScopedRealControl> control;
    std::unique_ptr<TTextToSpeech> speech;
    int done = 0;
    CapturedErrors errors;
};

// A poem is heard at the sink in the karuta reader's rhythm: its 上の句, a breath, its 下の句
// with the held last mora.
TEST_F(SoundServerTest, APoemReachesTheSinkInTheReadersRhythm) {
    // The first stream of a new server takes a while to be heard.
    SpeakAndWait(QStringLiteral("あ"));

    const qsizetype start = monitor.Position();
    SpeakAndWait(kPoem);
    // The end of the stream may still be on its way through the server.
    WaitForSinkTime(monitor.Position(), 500);
    const std::span<const std::int16_t> heard = monitor.Since(start);
    const QList<SoundRun> halves = SoundRuns(heard, SinkMonitor::kSampleRate, 0.5);
    ASSERT_EQ(halves.size(), 2) << "not a 上の句 and a 下の句 a breath apart";
    EXPECT_NEAR(halves[0].Length(), 6.0, 0.5);
    EXPECT_NEAR(halves[1].Length(), 8.0, 0.8);
    EXPECT_NEAR(halves[1].start - halves[0].end, 1.0, 0.5);
    EXPECT_TRUE(errors.Take().isEmpty());
}

// Stop, then speak again, at the sample rate of each engine: Open JTalk's 48 kHz and eSpeak NG's
// 22.05 kHz, each with a stream of its own that the output keeps between texts. The stopped
// text's last sound reaches the sink soon after Stop, and the next text is heard whole with
// nothing of the stopped one before it.
class StopThenSpeakTest : public SoundServerTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(StopThenSpeakTest, StopSilencesAtTheSinkAndTheNextTextIsHeardAlone) {
    const int mode = JapaneseModeOf(QString::fromUtf8(GetParam()));
    ASSERT_GT(mode, 0) << GetParam() << " has no Japanese voice";
    speech->Select(mode);
    // The first stream of a new server, and of a new rate, takes a while to be heard.
    SpeakAndWait(QStringLiteral("あ"));

    // The card alone, from its first to its last loud sample at the sink: the shorter of two
    // plays, as a server on a busy machine may stretch one by a period of silence (CI once heard
    // it 256 samples longer, once in many runs).
    qsizetype alone = std::numeric_limits<qsizetype>::max();
    for (int play = 0; play < 2; ++play) {
        const qsizetype start = monitor.Position();
        SpeakAndWait(kCard);
        WaitForSinkTime(monitor.Position(), 200);
        alone = std::min(alone, monitor.LoudSpan(start));
    }
    ASSERT_GT(alone, 100 * kSamplesPerMs) << "the card was not heard";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const qsizetype start = monitor.Position();
        speech->Speak(kPoem);
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.LoudSince(start) > 0; }, kPatienceMs));
        const SinkMonitor::Time stoppedAt = std::chrono::steady_clock::now();
        const qsizetype stopped = monitor.Position();
        speech->StopSpeaking();

        // Longer than the output's buffer and the server's latency together.
        WaitForSinkTime(stopped, 400);
        const std::optional<SinkMonitor::Time> lastSound = monitor.LastLoudArrival(stopped);
        if (lastSound) {
            EXPECT_LT(*lastSound - stoppedAt, 300ms)
                << "sound went on for "
                << std::chrono::duration_cast<std::chrono::milliseconds>(*lastSound - stoppedAt)
                       .count()
                << " ms after Stop";
        }

        // Nothing left over of the stopped text precedes the next, nor follows its end.
        const qsizetype next = monitor.Position();
        SpeakAndWait(kCard);
        WaitForSinkTime(monitor.Position(), 200);
        const qsizetype heard = monitor.LoudSpan(next);
        EXPECT_GE(heard, alone - 5 * kSamplesPerMs) << "the card lasted " << heard / kSamplesPerMs
                                                    << " ms, alone " << alone / kSamplesPerMs;
        EXPECT_LE(heard, alone * 110 / 100 + 5 * kSamplesPerMs)
            << "the card lasted " << heard / kSamplesPerMs << " ms, alone "
            << alone / kSamplesPerMs;
    }
    EXPECT_TRUE(errors.Take().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, StopThenSpeakTest, ::testing::Values("Open JTalk", "eSpeak NG"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.param[0] == 'O' ? "OpenJTalk48kHz" : "EspeakNg22kHz";
                         });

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
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("ESpeechError: ")))
        << qPrintable(reported[0]);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("サウンドサーバー")))
        << qPrintable(reported[0]);

    // The control is still there to be asked, and reports the next failure: that the server
    // cannot be reached. The first failure again would have come before it.
    speech->StopSpeaking();
    speech->Speak(QStringLiteral("あ"));
    const QString cannotConnect = QStringLiteral("サウンドサーバーに接続できません");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            reported << errors.Take();
            return reported.size() > 1 && reported.last().contains(cannotConnect);
        },
        kPatienceMs))
        << qPrintable(reported.join(u'\n'));
    EXPECT_EQ(reported.size(), 2) << qPrintable(reported.join(u'\n'));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
