#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <exception>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/Dialogs.h"

class ItemList;

// A temporary folder made the current directory for the life of the object, where a test
// writes its karuta.txt.
class DeckFolder {
public:
    DeckFolder();
    ~DeckFolder();
    void WriteCardFile(const QByteArray& bytes, const QString& name = QStringLiteral("karuta.txt"));
    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Captures what reaches the application's exception path, for the life of the object.
class CapturedErrors {
public:
    CapturedErrors();
    ~CapturedErrors();
    // Each captured error's class and message, e.g. "EFOpenError: ファイル karuta.txt
    // は開けません".
    QStringList Take();

private:
    QStringList errors_;
};

// Answers the question boxes of the result and assertion checks for the life of the object:
// with the answers given in advance, in order, then No; and records what was asked.
class AnsweredQuestions {
public:
    AnsweredQuestions();
    ~AnsweredQuestions();

    struct Question {
        QString caption;
        QString text;
    };
    void SetNextAnswer(DialogAnswer answer) { answers_ << answer; }
    QList<Question> Take() { return std::exchange(asked_, {}); }

private:
    QList<DialogAnswer> answers_;
    QList<Question> asked_;
};

QStringList Texts(const ItemList& list);

// AddressSanitizer maps terabytes of shadow memory and ends the process when an allocation
// fails, so a limit on the address space cannot be tested under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Runs body in a child process whose address space may grow by no more than headroom bytes,
// and gives what body returned there, or how the child ended when it did not return. Tests that
// use it skip under AddressSanitizer (kAddressSanitizer).
QString InChildWithMemoryLimit(std::size_t headroom, const std::function<QString()>& body);
// The class and message of the exception in flight, e.g. "EOutOfResources: 行を挿入できません".
QString CurrentExceptionText();

// One process as /proc shows it.
struct ProcessStatus {
    pid_t pid;
    char state;  // 'Z' for a zombie
    pid_t parent;
    pid_t group;
};
std::vector<ProcessStatus> AllProcesses();
// Every process below this one: its children, and what they started, children first.
std::vector<pid_t> Descendants();
// The threads of this process.
qsizetype ThreadCount();

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
