#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>

struct ChildLimits {
    std::chrono::milliseconds time;
    qsizetype outputBytes;
};

struct ChildRun {
    enum class Outcome { NotStarted, Exited, Signalled, TimedOut, Cancelled, OutputTooLarge };

    Outcome outcome = Outcome::NotStarted;
    int code = 0;            // errno when not started, the exit code, or the signal
    QByteArray output;       // standard output
    QByteArray diagnostics;  // the beginning of standard error
};

// A child started ahead of its input: program (looked up on PATH unless it holds a slash) runs
// with arguments, without a shell, in a process group of its own, and waits for its standard
// input until Run gives it. Whatever becomes of it, the whole group is killed and the child
// reaped by the time it is destroyed or has run.
class StartedChild {
public:
    StartedChild(const QString& program, const QStringList& arguments);
    StartedChild(StartedChild&&) noexcept;
    StartedChild& operator=(StartedChild&&) noexcept;
    ~StartedChild();

    // Feeds input to the child's standard input and collects its standard output. Past the time
    // limit, which counts from this call, over the output limit or once cancel is set, the whole
    // group is killed. The child is always reaped before this returns, whatever the outcome.
    // Once only: a second call finds nothing started.
    ChildRun Run(const QByteArray& input, ChildLimits limits, const std::atomic<bool>& cancel);

private:
    struct State;
    std::unique_ptr<State> state_;
};
