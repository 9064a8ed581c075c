#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>
#include <ostream>
#include <utility>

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

// The class and message of the exception in flight, e.g. "EOutOfResources: 行を挿入できません".
QString CurrentExceptionText();

// A voice that a test needs, and that every machine that runs the tests has (CI installs the
// voices): when it is missing the test fails, since the engine may no longer find it. Only where
// KOEFUDA_TEST_ABSENT_VOICES names the engine ("openjtalk", "espeak", separated by blanks or
// commas), which says that this machine lacks its voices on purpose, is the test skipped. Gives
// whether the test can go on; call it from SetUp or the test body and return when it is false.
bool RequireVoice(bool installed, const char* engine, const QString& voice);

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
