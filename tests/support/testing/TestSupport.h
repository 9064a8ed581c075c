#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>
#include <ostream>
#include <vector>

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

QStringList Texts(const ItemList& list);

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
