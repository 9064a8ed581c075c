// Runs under scripts/with-pulseaudio.sh: the real control speaks through the real sound output
// into the private server's null sink, and the sink's monitor is recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ClassFactory.h"
#include "HTTSLib_OCX.h"
#include "TestSupport.h"
#include "TextToSpeechControl.h"

namespace {

const QString kPoem =
    QStringLiteral("あきのたの かりおのいおの とまをあらみ わがころもでわ つゆにぬれつつ");
constexpr int kRate = 48000;
constexpr int kLoud = 1000;
constexpr int kPatienceMs = 60000;

// What reaches the null sink, as mono 16-bit samples at kRate.
class MonitorRecorder {
public:
    MonitorRecorder() {
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput,
                         [this] { bytes_ += parec_.readAllStandardOutput(); });
        parec_.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), QStringLiteral("test.monitor"),
                      QStringLiteral("--latency-msec=10"), QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                      QStringLiteral("--rate=%1").arg(kRate)});
    }
    ~MonitorRecorder() {
        parec_.kill();
        parec_.waitForFinished();
    }

    bool Started() { return parec_.waitForStarted(); }
    // Samples recorded so far.
    qsizetype Position() const { return bytes_.size() / 2; }
    // Samples louder than kLoud from position on.
    qsizetype LoudSince(qsizetype position) const {
        qsizetype loud = 0;
        for (qsizetype i = position; i < Position(); ++i) {
            std::int16_t sample;
            std::memcpy(&sample, bytes_.constData() + 2 * i, sizeof sample);
            if (std::abs(sample) > kLoud) ++loud;
        }
        return loud;
    }

private:
    QProcess parec_;
    QByteArray bytes_;
};

class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            << "run under scripts/with-pulseaudio.sh";
        ASSERT_TRUE(recorder.Started());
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

    MonitorRecorder recorder;
    std::unique_ptr<TTextToSpeech> speech;
    int done = 0;
    CapturedErrors errors;
};

TEST_F(SoundServerTest, SpokenJapaneseReachesTheSinkAndStopSilencesIt) {
    // The first stream of a new server takes a while to be heard.
    SpeakAndWait(QStringLiteral("あ"));

    qsizetype start = recorder.Position();
    SpeakAndWait(kPoem);
    QTest::qWait(200);  // the end of the stream on its way through the server
    EXPECT_GT(recorder.LoudSince(start), kRate) << "less than a second of sound arrived";

    start = recorder.Position();
    speech->Speak(kPoem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.LoudSince(start) > 0; }, kPatienceMs));
    speech->StopSpeaking();
    QTest::qWait(300);
    const qsizetype afterStop = recorder.Position();
    QTest::qWait(300);
    EXPECT_GT(recorder.Position(), afterStop) << "the monitor stopped recording";
    EXPECT_EQ(recorder.LoudSince(afterStop), 0) << "sound went on after StopSpeaking";
    EXPECT_TRUE(errors.Take().isEmpty());
}

TEST_F(SoundServerTest, TheServerGoingAwayWhileSpeakingIsReportedOnce) {
    SpeakAndWait(QStringLiteral("あ"));
    const qsizetype start = recorder.Position();
    speech->Speak(kPoem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.LoudSince(start) > 0; }, kPatienceMs));
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("exit")}), 0);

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
