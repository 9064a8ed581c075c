/*
 * Keeps the Qt event loop running while a benchmark waits, works out percentiles, and reads /proc
 * to find the child processes at work. A benchmark takes the list from BusyChildProcesses before
 * it stops the speech, then polls AnyAlive on that list to see when they are gone.
 */
#include "bench/support/BenchSupport.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>

bool WaitUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    QTimer wake;  // lets the loop look at the clock while no event comes
    wake.start(1);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Pause(std::chrono::milliseconds pause) {
    const Clock::time_point until = Clock::now() + pause;
    WaitUntil([&] { return Clock::now() >= until; }, until);
}

double Figures::Percentile(int percent) const {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Rounds the rank up: of 9 values the median is (450 + 99) / 100 = 5, the fifth. Percent 0
    // gives rank 0, which is raised to 1.
    const std::size_t rank = (sorted.size() * percent + 99) / 100;
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

namespace {

// A synthesiser started ahead waits, blocked reading its standard input, until it is given a
// text.
bool WaitsForInput(const QString& pid) {
    QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly)) return false;
    // The file holds the system call's number and then its arguments in hexadecimal, the first of
    // which is read's descriptor. A process that is not blocked gives a single word and counts as
    // busy.
    const QList<QByteArray> fields = call.readAll().split(' ');
    return fields.size() > 1 && fields[0].toLong() == SYS_read &&
           fields[1].toLong(nullptr, 16) == 0;
}

QString ProgramOf(const QString& pid) {
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!name.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(name.readAll().trimmed());
}

}  // namespace

QStringList BusyChildProcesses(const QString& program) {
    QStringList busy;
    // /proc/<pid>/task/<tid>/children lists the children each thread started.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(getpid());
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + u'/' + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : children.readAll().split(' ')) {
            const QString pid = QString::fromLatin1(child.trimmed());
            if (pid.isEmpty() || WaitsForInput(pid)) continue;
            if (!program.isEmpty() && ProgramOf(pid) != program) continue;
            busy << pid;
        }
    }
    return busy;
}

bool AnyAlive(const QStringList& pids) {
    return std::any_of(pids.begin(), pids.end(), [](const QString& pid) {
        // The entry remains until the process is reaped, so an ended child counts as alive until
        // then.
        return QFile::exists(QStringLiteral("/proc/") + pid);
    });
}
