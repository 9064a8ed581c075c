#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

// What the benchmarks share: waiting on the event loop, figures, and the synthesisers at work.

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

inline double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return Milliseconds(to - from).count();
}

// Runs the event loop until done() or the deadline; returns done().
bool WaitUntil(const std::function<bool()>& done,
               Clock::time_point deadline = Clock::now() + std::chrono::seconds(60));
// Runs the event loop for the pause.
void Pause(std::chrono::milliseconds pause);

// A series of measurements.
struct Figures {
    std::vector<double> values;

    void Add(double value) { values.push_back(value); }
    std::size_t Runs() const { return values.size(); }
    double Median() const { return Percentile(50); }
    double P95() const { return Percentile(95); }
    double Max() const { return Percentile(100); }
    // The nearest-rank percentile; 0 without values.
    double Percentile(int percent) const;
};

// The child processes of this process that are at work, of those running the program when it is
// given: a synthesiser started ahead of its text, blocked reading its standard input, is not.
QStringList BusyChildProcesses(const QString& program = {});
bool AnyAlive(const QStringList& pids);
