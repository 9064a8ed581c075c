#pragma once

#include <QString>
#include <exception>
#include <functional>

enum class DialogAnswer { Yes, No, Cancel };

// Question boxes asked outside any window (the result and assertion checks). The
// application installs the real box; tests install a handler that answers, so that no box
// ever waits for a person.
class Dialogs {
public:
    using QuestionHandler =
        std::function<DialogAnswer(const QString& caption, const QString& text)>;

    // Without a handler the question is written to standard error and answered No.
    static DialogAnswer AskYesNoCancel(const QString& caption, const QString& text);
    static void SetQuestionHandler(QuestionHandler handler);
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
