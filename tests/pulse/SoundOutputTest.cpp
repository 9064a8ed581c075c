// The sound output against a real server (scripts/with-sound-server.sh, PulseAudio or PipeWire):
// what reaches the sink's monitor when one output plays many times in a row, under a busy
// window, and after the user picks another output.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <numbers>
#include <thread>

#include "speech/audio/PulseAudioOutput.h"
#include "speech/engines/openjtalk/OpenJTalkEngine.h"
#include "tests/support/audio/SinkMonitor.h"
#include "tests/support/audio/SoundServer.h"

namespace {

constexpr int kPatienceMs = 60000;

std::vector<std::int16_t> Tone(int sampleRate, double seconds) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(sampleRate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(
            8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / sampleRate));
    }
    return samples;
}

class SoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SoundServer::Kind().isEmpty()) << "run under scripts/with-sound-server.sh";
        ASSERT_TRUE(monitor.WaitForStarted());
    }

    // Plays the samples to the end; false when the output failed instead.
    bool PlayOut(int sampleRate, const std::vector<std::int16_t>& samples,
                 const std::function<void()>& whilePlaying = {}) {
        QSignalSpy finished(&output, &AudioOutput::finished);
        QSignalSpy failed(&output, &AudioOutput::failed);
        output.Start(sampleRate);
        output.Write(samples);
        output.Finish();
        if (whilePlaying) whilePlaying();
        const bool ended =
            QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, kPatienceMs);
        // The end of the stream on its way through the server.
        QTest::qWait(150);
        return ended && failed.isEmpty();
    }

    SinkMonitor monitor;
    PulseAudioOutput output;
};

TEST_F(SoundOutputTest, ACardPlayedAgainAndAgainKeepsItsLengthAndNeverStarves) {
    OpenJTalkEngine engine(OpenJTalkConfig{});
    const QList<Voice> voices = engine.Voices();
    ASSERT_FALSE(voices.isEmpty());
    int sampleRate = 0;
    std::vector<std::int16_t> card;
    std::atomic<bool> cancel = false;
    engine.Synthesize(voices.first(), QStringLiteral("あきのたの かりおのいおの"), cancel,
                      [&](int rate, std::span<const std::int16_t> samples) {
                          sampleRate = rate;
                          card.insert(card.end(), samples.begin(), samples.end());
                      });
    ASSERT_FALSE(card.empty());
    // The first stream of a new server takes a while to be heard.
    ASSERT_TRUE(PlayOut(sampleRate, card));

    // The card's own length from its first to its last loud sample, at the monitor's rate: every
    // play must last that long, neither cut off at its end nor stretched by a starved stream.
    const auto loud = [](std::int16_t s) { return std::abs(s) > 1000; };
    const auto first = std::find_if(card.begin(), card.end(), loud);
    const auto last = std::find_if(card.rbegin(), card.rend(), loud).base();
    const qsizetype cardSpan = (last - first) * SinkMonitor::kSampleRate / sampleRate;
    for (int play = 1; play <= 15; ++play) {
        const qsizetype start = monitor.Position();
        ASSERT_TRUE(PlayOut(sampleRate, card)) << "play " << play;
        const qsizetype span = monitor.LoudSpan(start);
        // Cut off by more than 5 ms, or stretched by more than 10 %: a starved stream stretched
        // by a quarter and more. Smaller stretches come from the server itself on a loaded
        // machine (the benchmark measures them on a quiet one); ours show as underflows.
        EXPECT_GE(span, cardSpan - SinkMonitor::kSampleRate / 200)
            << "play " << play << " lasted " << span << " samples, the card " << cardSpan;
        EXPECT_LE(span, cardSpan * 110 / 100)
            << "play " << play << " lasted " << span << " samples, the card " << cardSpan;
    }
    EXPECT_EQ(output.Underflows(), 0);
}

TEST_F(SoundOutputTest, AWindowBusyForHalfASecondLeavesNoGap) {
    const std::vector<std::int16_t> tone = Tone(48000, 2.0);
    ASSERT_TRUE(PlayOut(48000, Tone(48000, 0.1)));
    const qsizetype start = monitor.Position();
    ASSERT_TRUE(
        PlayOut(48000, tone, [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }));
    EXPECT_GE(monitor.LoudSpan(start), qsizetype(tone.size()) * 98 / 100);
    // 20 ms at the monitor's rate.
    EXPECT_LE(monitor.LongestQuietRun(start), SinkMonitor::kSampleRate / 50);
    EXPECT_EQ(output.Underflows(), 0);
}

TEST_F(SoundOutputTest, PlaysToTheOutputTheUserChoseSince) {
    const std::vector<std::int16_t> tone = Tone(48000, 0.5);
    ASSERT_TRUE(PlayOut(48000, tone));
    ASSERT_TRUE(
        SoundServer::Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                            QStringLiteral("sink_name=other")}));
    SinkMonitor other(QStringLiteral("other.monitor"));
    ASSERT_TRUE(other.WaitForStarted());
    ASSERT_TRUE(SoundServer::Pactl({QStringLiteral("set-default-sink"), QStringLiteral("other")}));
    // WirePlumber makes the choice the default a moment later.
    ASSERT_TRUE(QTest::qWaitFor([] { return SoundServer::DefaultSink() == "other"; }, kPatienceMs));

    // The recorder of the old output's monitor may follow the default too, so only the new
    // output's own recorder tells.
    ASSERT_TRUE(PlayOut(48000, tone));
    EXPECT_GE(other.LoudSpan(0), qsizetype(tone.size()) * 98 / 100)
        << "not heard at the output chosen";
}

// The output is made while there is no server, and plays once one is there.
TEST(SoundOutputWithoutServerTest, PlaysOnceTheServerIsUp) {
    ASSERT_TRUE(SoundServer::Stop());
    PulseAudioOutput output;
    QTest::qWait(500);
    ASSERT_TRUE(SoundServer::Start());
    SinkMonitor monitor;
    ASSERT_TRUE(monitor.WaitForStarted());
    QSignalSpy finished(&output, &AudioOutput::finished);
    QSignalSpy failed(&output, &AudioOutput::failed);
    output.Start(48000);
    output.Write(Tone(48000, 0.5));
    output.Finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kPatienceMs));
    QTest::qWait(150);
    EXPECT_TRUE(failed.isEmpty()) << qPrintable(failed.value(0).value(0).toString());
    EXPECT_GT(monitor.LoudSpan(0), 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
