#pragma once

#include <QByteArray>
#include <QProcess>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Records what reaches a PulseAudio sink, through its monitor source, as mono 16-bit samples
// at 48 kHz, noting when each piece arrived. Runs parec with a 10 ms latency, which also keeps
// the sink's own latency that low. Needs the event loop to run.
class SinkMonitor {
public:
    using Time = std::chrono::steady_clock::time_point;
    static constexpr int kSampleRate = 48000;

    explicit SinkMonitor(const QString& source = QStringLiteral("test.monitor"));
    ~SinkMonitor();

    bool WaitForStarted() { return parec_.waitForStarted(); }

    // Samples recorded so far.
    qsizetype Position() const { return samples_.size(); }
    // The samples recorded from position on.
    std::span<const std::int16_t> Since(qsizetype position) const {
        return std::span(samples_).subspan(static_cast<std::size_t>(position));
    }
    // Samples louder than threshold from position on.
    qsizetype LoudSince(qsizetype position, int threshold = 1000) const;
    // When the first, or the last, sample louder than threshold from position on arrived.
    std::optional<Time> FirstLoudArrival(qsizetype position, int threshold = 1000) const;
    std::optional<Time> LastLoudArrival(qsizetype position, int threshold = 1000) const;
    // When the last sample louder than threshold from position on was played, as near as the
    // pieces the recorder hands over tell: its piece's arrival less the samples after it in the
    // piece, which were played after it. A piece holds up to the recorder's latency.
    std::optional<Time> LastLoudPlayed(qsizetype position, int threshold = 1000) const;
    // Samples from the first to the last one louder than threshold from position on: how long
    // a sound lasted at the sink, pauses and all. 0 when nothing was loud.
    qsizetype LoudSpan(qsizetype position, int threshold = 1000) const;
    // The longest run of samples no louder than threshold between the first and the last loud
    // one from position on.
    qsizetype LongestQuietRun(qsizetype position, int threshold = 1000) const;

private:
    void Read();
    using Arrivals = std::vector<std::pair<qsizetype, Time>>;
    // The piece after the one holding sample.
    Arrivals::const_iterator PieceAfter(qsizetype sample) const;
    Time ArrivalOf(qsizetype sample) const;
    std::optional<qsizetype> LastLoud(qsizetype position, int threshold) const;

    QProcess parec_;
    QByteArray partial_;  // an odd byte left over from the last read
    std::vector<std::int16_t> samples_;
    Arrivals arrivals_;  // (first sample of a piece, its arrival)
};
