#include "tests/support/testing/Processes.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "tests/support/testing/TestSupport.h"

std::vector<ProcessStatus> AllProcesses() {
    std::vector<ProcessStatus> processes;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly)) continue;  // gone meanwhile
        // "pid (name) state ppid pgrp ...", where the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields[0].isEmpty()) continue;
        processes.push_back({pid, fields[0].at(0), fields[1].toInt(), fields[2].toInt()});
    }
    return processes;
}

std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> children;
    for (const ProcessStatus& process : AllProcesses()) {
        if (process.parent == getpid()) children.push_back(process.pid);
    }
    return children;
}

std::vector<pid_t> Descendants() {
    const std::vector<ProcessStatus> processes = AllProcesses();
    std::vector<pid_t> found{getpid()};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const ProcessStatus& process : processes) {
            if (process.parent == found[i]) found.push_back(process.pid);
        }
    }
    found.erase(found.begin());
    return found;
}

std::vector<pid_t> RunningDescendants() {
    const std::vector<ProcessStatus> processes = AllProcesses();
    std::vector<pid_t> running;
    for (const pid_t pid : Descendants()) {
        const auto status = std::find_if(processes.begin(), processes.end(),
                                         [pid](const ProcessStatus& p) { return p.pid == pid; });
        if (status != processes.end() && status->IsRunning()) running.push_back(pid);
    }
    return running;
}

std::vector<pid_t> RunningProcessesInGroup(pid_t group) {
    std::vector<pid_t> running;
    for (const ProcessStatus& process : AllProcesses()) {
        if (process.group == group && process.IsRunning()) running.push_back(process.pid);
    }
    return running;
}

void AdoptOrphans() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

bool WaitsForInput(pid_t pid) {
    QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> fields = call.readAll().split(' ');
    return fields.size() > 1 && fields[0].toLong() == SYS_read &&
           fields[1].toLong(nullptr, 16) == 0;
}

qsizetype ThreadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

std::optional<int> RunInChild(const std::function<int()>& body, unsigned boundSeconds) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(boundSeconds);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return std::nullopt;
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

QString InChildWithMemoryLimit(std::size_t headroom, const std::function<QString()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        const auto pages = statm.readAll().split(' ').value(0).toULongLong();
        const rlim_t limit = pages * ::sysconf(_SC_PAGESIZE) + headroom;
        const rlimit addressSpace{limit, limit};
        QByteArray result;
        if (::setrlimit(RLIMIT_AS, &addressSpace) != 0) {
            result = "setrlimit failed";
        } else {
            try {
                result = body().toUtf8();
            } catch (...) {
                result = "escaped " + CurrentExceptionText().toUtf8();
            }
        }
        for (qsizetype written = 0; written < result.size();) {
            const ssize_t n = ::write(channel[1], result.constData() + written,
                                      std::size_t(result.size() - written));
            if (n <= 0) break;
            written += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return QStringLiteral("child ended by signal %1").arg(WTERMSIG(status));
    return QString::fromUtf8(result);
}
