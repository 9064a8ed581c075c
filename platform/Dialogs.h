#pragma once

#include <QList>
#include <QString>
#include <functional>

enum class DialogAnswer { Yes, No, Cancel };

// Question boxes asked outside any window (the result and assertion checks). The
// application installs the real box; tests give their answers in advance and read what
// was asked, so that no box ever waits for a person.
class Dialogs {
public:
    using QuestionHandler =
        std::function<DialogAnswer(const QString& caption, const QString& text)>;

    static DialogAnswer AskYesNoCancel(const QString& caption, const QString& text);
    static void SetQuestionHandler(QuestionHandler handler);

    struct Question {
        QString caption;
        QString text;
    };
    static void SetNextAnswer(DialogAnswer answer);
    static QList<Question> TakeAsked();
};

// Where a fault goes that is found outside any event handler, such as speech failing after
// Speak has returned. The application routes it to its exception handler; it must be called
// on the user-interface thread.
class ErrorReporter {
public:
    using Handler = std::function<void(std::exception_ptr)>;
    static void SetHandler(Handler handler);
    static void Report(std::exception_ptr error);
};
