#include "speech/engines/openjtalk/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// How often a running child is checked for cancellation and its time limit.
constexpr int kPollMilliseconds = 10;
constexpr qsizetype kDiagnosticsBytes = 4096;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~FileDescriptor() { Close(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Returns errno on failure, 0 on success.
int OpenPipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return errno;
    }
    pipe.read = FileDescriptor(fds[0]);
    pipe.write = FileDescriptor(fds[1]);
    return 0;
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A child that hung up its standard input must not take this process down with SIGPIPE. The
// signal is blocked for this thread only, and one raised by our own write is discarded.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&sigpipe_);
        sigaddset(&sigpipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
    }
    ~SigpipeBlocked() {
        if (raised_) {
            const timespec noWait{};
            ::sigtimedwait(&sigpipe_, nullptr, &noWait);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    void Raised() { raised_ = true; }

private:
    sigset_t sigpipe_;
    sigset_t previous_;
    bool raised_ = false;
};

// Owns a started child: whatever way the run ends, its process group is killed and the child
// reaped, so no zombie and no orphan outlives the run.
class Child {
public:
    // A process descriptor, where the system has them, lets a poll wake the moment the child
    // exits rather than at its next round.
    explicit Child(pid_t pid)
        : pid_(pid), exitWatch_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            Finish();
        }
    }

    // Readable once the child has exited; not open where the system has no process descriptors.
    const FileDescriptor& ExitWatch() const { return exitWatch_; }

    bool HasExited() const {
        siginfo_t info{};
        return ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // Kills what is left of the group (the child itself, or what it left behind), then reaps.
    // The group cannot have been reused while the child is unreaped.
    int Finish() {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
    FileDescriptor exitWatch_;
};

enum class PipeState { Drained, Busy, Ended };

// Reads what is available, a bounded amount at a time so that a flood cannot hold off the checks,
// keeping at most one byte more than keepAtMost so that the caller can tell the limit was passed.
PipeState ReadAvailable(int fd, QByteArray& into, qsizetype keepAtMost) {
    constexpr int kReadsAtOnce = 16;
    char buffer[65536];
    for (int reads = 0; reads < kReadsAtOnce;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            const qsizetype room = keepAtMost + 1 - into.size();
            if (room > 0) {
                into.append(buffer, std::min<qsizetype>(count, room));
            }
            ++reads;
        } else if (count == 0) {
            return PipeState::Ended;
        } else if (errno != EINTR) {
            return errno == EAGAIN || errno == EWOULDBLOCK ? PipeState::Drained : PipeState::Ended;
        }
    }
    return PipeState::Busy;
}

// Reads from fd if it is open, closing it at its end; true while more may be waiting at once.
bool Collect(FileDescriptor& fd, QByteArray& into, qsizetype keepAtMost) {
    if (!fd.IsOpen()) {
        return false;
    }
    switch (ReadAvailable(fd.Get(), into, keepAtMost)) {
        case PipeState::Busy:
            return true;
        case PipeState::Ended:
            fd.Close();
            return false;
        case PipeState::Drained:
            return false;
    }
    return false;
}

}  // namespace

struct StartedChild::State {
    int spawnError = 0;
    std::optional<Child> child;
    FileDescriptor toChild;          // its standard input
    FileDescriptor fromChild;        // its standard output
    FileDescriptor errorsFromChild;  // its standard error
};

StartedChild::StartedChild(const QString& program, const QStringList& arguments)
    : state_(std::make_unique<State>()) {
    Pipe toChild, fromChild, errorsFromChild;
    for (Pipe* pipe : {&toChild, &fromChild, &errorsFromChild}) {
        if (const int error = OpenPipe(*pipe); error != 0) {
            state_->spawnError = error;
            return;
        }
    }

    const QByteArray programPath = QFile::encodeName(program);
    std::vector<QByteArray> argumentBytes;
    std::vector<char*> argv{const_cast<char*>(programPath.constData())};
    for (const QString& argument : arguments) {
        argumentBytes.push_back(QFile::encodeName(argument));
    }
    for (QByteArray& argument : argumentBytes) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild.read.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild.write.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorsFromChild.write.Get(), STDERR_FILENO);
    // Nothing else of this process (sound server sockets, other children's pipes) goes along.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // Own process group, so a kill reaches whatever the child starts; a clean signal state, since
    // the thread that feeds it blocks SIGPIPE and the application may ignore it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    pid_t pid = -1;
    state_->spawnError = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (state_->spawnError != 0) {
        return;
    }
    state_->child.emplace(pid);
    state_->toChild = std::move(toChild.write);
    state_->fromChild = std::move(fromChild.read);
    state_->errorsFromChild = std::move(errorsFromChild.read);
    SetNonBlocking(state_->toChild.Get());
    SetNonBlocking(state_->fromChild.Get());
    SetNonBlocking(state_->errorsFromChild.Get());
}

StartedChild::StartedChild(StartedChild&&) noexcept = default;
StartedChild& StartedChild::operator=(StartedChild&&) noexcept = default;
StartedChild::~StartedChild() = default;

ChildRun StartedChild::Run(const QByteArray& input, ChildLimits limits,
                           const std::atomic<bool>& cancel) {
    ChildRun run;
    const std::unique_ptr<State> state = std::move(state_);
    if (!state || !state->child) {
        run.code = state ? state->spawnError : EINVAL;
        return run;
    }
    Child& child = *state->child;
    FileDescriptor& toChild = state->toChild;
    FileDescriptor& fromChild = state->fromChild;
    FileDescriptor& errorsFromChild = state->errorsFromChild;
    SigpipeBlocked sigpipeBlocked;

    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    qsizetype written = 0;
    if (input.isEmpty()) {
        toChild.Close();
    }
    for (;;) {
        std::vector<pollfd> watched;
        if (toChild.IsOpen()) {
            watched.push_back({toChild.Get(), POLLOUT, 0});
        }
        const FileDescriptor* readable[] = {&fromChild, &errorsFromChild, &child.ExitWatch()};
        for (const FileDescriptor* fd : readable) {
            if (fd->IsOpen()) {
                watched.push_back({fd->Get(), POLLIN, 0});
            }
        }
        ::poll(watched.data(), watched.size(), kPollMilliseconds);

        if (cancel.load()) {
            run.outcome = ChildRun::Outcome::Cancelled;
            return run;
        }
        if (toChild.IsOpen()) {
            const ssize_t count =
                ::write(toChild.Get(), input.constData() + written, input.size() - written);
            if (count > 0) {
                written += count;
            } else if (count < 0 && errno == EPIPE) {
                sigpipeBlocked.Raised();
            }
            if (written == input.size() || (count < 0 && errno != EAGAIN && errno != EINTR)) {
                toChild.Close();
            }
        }
        // Once the child has exited, everything it wrote is in the pipes: the run ends when they
        // are drained, even if something it left behind still holds them open.
        const bool exited = child.HasExited();
        const bool outputBusy = Collect(fromChild, run.output, limits.outputBytes);
        const bool diagnosticsBusy = Collect(errorsFromChild, run.diagnostics, kDiagnosticsBytes);
        run.diagnostics.truncate(kDiagnosticsBytes);
        if (run.output.size() > limits.outputBytes) {
            run.output.truncate(limits.outputBytes);
            run.outcome = ChildRun::Outcome::OutputTooLarge;
            return run;
        }
        if (exited && !outputBusy && !diagnosticsBusy) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            run.outcome = ChildRun::Outcome::TimedOut;
            return run;
        }
    }

    const int status = child.Finish();
    if (WIFSIGNALED(status)) {
        run.outcome = ChildRun::Outcome::Signalled;
        run.code = WTERMSIG(status);
    } else {
        run.outcome = ChildRun::Outcome::Exited;
        run.code = WEXITSTATUS(status);
    }
    return run;
}
