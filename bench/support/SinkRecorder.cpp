/*
 * Keeps a SinkMonitor on a thread of its own and answers questions about it from other threads.
 * Each query goes through Ask, which runs it on the recorder's thread and blocks until the answer
 * is stored in the caller's local variable. The two waits run the caller's event loop and ask
 * again on each turn.
 */
#include "bench/support/SinkRecorder.h"

#include "bench/support/BenchSupport.h"

SinkRecorder::SinkRecorder() : context_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("sink-recorder"));
    // Calls invoked on this object run in the event loop of the thread it lives on, which is what
    // takes the work there.
    context_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            monitor_ = std::make_unique<SinkMonitor>();
            started_ = monitor_->WaitForStarted();
        },
        Qt::BlockingQueuedConnection);
}

SinkRecorder::~SinkRecorder() {
    // The monitor is destroyed on the thread that created it. This has to come before quit, since
    // the blocking call needs a running event loop to return.
    QMetaObject::invokeMethod(
        context_.get(), [this] { monitor_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// Blocking makes it sound for questions to capture locals by reference. Calling this on the
// recorder's own thread would deadlock.
void SinkRecorder::Ask(const std::function<void(SinkMonitor&)>& question) const {
    QMetaObject::invokeMethod(
        context_.get(), [&] { question(*monitor_); }, Qt::BlockingQueuedConnection);
}

qsizetype SinkRecorder::Position() const {
    qsizetype answer = 0;
    Ask([&](SinkMonitor& monitor) { answer = monitor.Position(); });
    return answer;
}

std::optional<SinkRecorder::Time> SinkRecorder::FirstLoudArrival(qsizetype position,
                                                                 int threshold) const {
    std::optional<Time> answer;
    Ask([&](SinkMonitor& monitor) { answer = monitor.FirstLoudArrival(position, threshold); });
    return answer;
}

std::optional<SinkRecorder::Time> SinkRecorder::LastLoudArrival(qsizetype position,
                                                                int threshold) const {
    std::optional<Time> answer;
    Ask([&](SinkMonitor& monitor) { answer = monitor.LastLoudArrival(position, threshold); });
    return answer;
}

std::optional<SinkRecorder::Time> SinkRecorder::LastLoudPlayed(qsizetype position,
                                                               int threshold) const {
    std::optional<Time> answer;
    Ask([&](SinkMonitor& monitor) { answer = monitor.LastLoudPlayed(position, threshold); });
    return answer;
}

std::vector<std::int16_t> SinkRecorder::SamplesSince(qsizetype position) const {
    std::vector<std::int16_t> answer;
    Ask([&](SinkMonitor& monitor) {
        // The span only refers to samples held elsewhere, so they are copied before the recorder's
        // thread goes on.
        const std::span<const std::int16_t> since = monitor.Since(position);
        answer.assign(since.begin(), since.end());
    });
    return answer;
}

qsizetype SinkRecorder::LoudSpan(qsizetype position, int threshold) const {
    qsizetype answer = 0;
    Ask([&](SinkMonitor& monitor) { answer = monitor.LoudSpan(position, threshold); });
    return answer;
}

qsizetype SinkRecorder::LongestQuietRun(qsizetype position, int threshold) const {
    qsizetype answer = 0;
    Ask([&](SinkMonitor& monitor) { answer = monitor.LongestQuietRun(position, threshold); });
    return answer;
}

// Both look only at what arrived since they last looked, since they ask every millisecond.
bool SinkRecorder::WaitForQuiet(int threshold, std::chrono::milliseconds quiet) {
    qsizetype looked = Position();
    // Starting from now demands the full quiet time even if the sink has long been silent.
    Time last = Clock::now();
    return WaitUntil([&] {
        Ask([&](SinkMonitor& monitor) {
            last = std::max(last, monitor.LastLoudArrival(looked, threshold).value_or(last));
            looked = monitor.Position();
        });
        return Clock::now() - last >= quiet;
    });
}

std::optional<SinkRecorder::Time> SinkRecorder::WaitForSound(qsizetype position, int threshold) {
    std::optional<Time> arrival;
    WaitUntil([&] {
        // The search and the new position belong to one question, so the recorder's event loop
        // does not run between them. Without a sound, the result is empty once WaitUntil's default
        // deadline passes.
        Ask([&](SinkMonitor& monitor) {
            arrival = monitor.FirstLoudArrival(position, threshold);
            position = monitor.Position();
        });
        return arrival.has_value();
    });
    return arrival;
}
