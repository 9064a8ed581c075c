#include "tests/support/testing/TestSupport.h"

#include <cxxabi.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <typeinfo>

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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write the test's card file");
    }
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

AnsweredQuestions::AnsweredQuestions() {
    Dialogs::SetQuestionHandler([this](const QString& caption, const QString& text) {
        asked_.append({caption, text});
        return answers_.isEmpty() ? DialogAnswer::No : answers_.takeFirst();
    });
}

AnsweredQuestions::~AnsweredQuestions() {
    Dialogs::SetQuestionHandler({});
}

QStringList Texts(const ItemList& list) {
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i) texts << list.Get(i);
    return texts;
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

QString CurrentExceptionText() {
    try {
        throw;
    } catch (const Exception& e) {
        return QStringLiteral("%1: %2").arg(QLatin1String(e.ClassName()), e.Message());
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        int status = 0;
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        const QString text = QString::fromLatin1(status == 0 ? name : type->name());
        std::free(name);
        return text;
    }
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
        for (const ProcessStatus& process : processes) {
            if (process.parent == found[i]) found.push_back(process.pid);
        }
    }
    found.erase(found.begin());
    return found;
}

qsizetype ThreadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}
