#include "tests/support/testing/TestSupport.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/ItemList.h"

DeckFolder::DeckFolder() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

DeckFolder::~DeckFolder() {
    QDir::setCurrent(previous_);
}

void DeckFolder::WriteCardFile(const QByteArray& bytes, const QString& name) {
    QFile file(dir_.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test's card file");
}

CapturedErrors::CapturedErrors() {
    ErrorReporter::SetHandler([this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            errors_ << QStringLiteral("%1: %2").arg(QLatin1String(e.ClassName()), e.Message());
        } catch (const std::exception& e) {
            errors_ << QString::fromUtf8(e.what());
        }
    });
}

CapturedErrors::~CapturedErrors() {
    ErrorReporter::SetHandler({});
}

QStringList CapturedErrors::Take() {
    return std::exchange(errors_, {});
}

QStringList Texts(const ItemList& list) {
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i) texts << list.Get(i);
    return texts;
}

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

std::vector<pid_t> Descendants() {
    const std::vector<ProcessStatus> processes = AllProcesses();
    std::vector<pid_t> found{getpid()};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const ProcessStatus& process : processes)
            if (process.parent == found[i]) found.push_back(process.pid);
    }
    found.erase(found.begin());
    return found;
}

qsizetype ThreadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}
