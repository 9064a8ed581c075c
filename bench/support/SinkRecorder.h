#pragma once

#include <QObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "tests/support/audio/SinkMonitor.h"

// Records what reaches the private sound server's sink (SinkMonitor, on "test.monitor") on a
// thread of its own, so that each piece is stamped when it arrives even while the window's
// thread is busy, and the recorder never falls behind a blocked window.
class SinkRecorder {
public:
    using Time = SinkMonitor::Time;

    SinkRecorder();
    ~SinkRecorder();

    // False when the recorder could not be started.
    bool Started() const { return started_; }

    qsizetype Position() const;
    std::vector<std::int16_t> SamplesSince(qsizetype position) const;
    std::optional<Time> FirstLoudArrival(qsizetype position, int threshold) const;
    std::optional<Time> LastLoudArrival(qsizetype position, int threshold) const;
    std::optional<Time> LastLoudPlayed(qsizetype position, int threshold) const;
    qsizetype LoudSpan(qsizetype position, int threshold) const;
    qsizetype LongestQuietRun(qsizetype position, int threshold) const;

    // Runs the event loop until nothing louder than threshold has arrived for the quiet time,
    // counted from now or from the last loud arrival, whichever is later.
    bool WaitForQuiet(int threshold, std::chrono::milliseconds quiet);
    // Runs the event loop until a sample louder than threshold arrives from position on, and
    // returns its arrival.
    std::optional<Time> WaitForSound(qsizetype position, int threshold);

    static double Milliseconds(qsizetype samples) {
        return 1000.0 * double(samples) / SinkMonitor::kSampleRate;
    }

private:
    // Runs question on the recorder's thread, and waits for it.
    void Ask(const std::function<void(SinkMonitor&)>& question) const;

    QThread thread_;
    std::unique_ptr<QObject> context_;  // lives on thread_
    std::unique_ptr<SinkMonitor> monitor_;
    bool started_ = false;
};
