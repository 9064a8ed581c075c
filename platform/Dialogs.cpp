#include "platform/Dialogs.h"

#include <QQueue>
#include <cstdio>

#include "platform/Exceptions.h"

namespace {
Dialogs::QuestionHandler questionHandler;
QQueue<DialogAnswer> nextAnswers;
QList<Dialogs::Question> asked;
ErrorReporter::Handler errorHandler;
}  // namespace

DialogAnswer Dialogs::AskYesNoCancel(const QString& caption, const QString& text) {
    asked.append({caption, text});
    if (!nextAnswers.isEmpty()) return nextAnswers.dequeue();
    if (questionHandler) return questionHandler(caption, text);
    std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(caption), qUtf8Printable(text));
    return DialogAnswer::No;
}

void Dialogs::SetQuestionHandler(QuestionHandler handler) {
    questionHandler = std::move(handler);
}
void Dialogs::SetNextAnswer(DialogAnswer answer) {
    nextAnswers.enqueue(answer);
}

QList<Dialogs::Question> Dialogs::TakeAsked() {
    return std::exchange(asked, {});
}

void ErrorReporter::SetHandler(Handler handler) {
    errorHandler = std::move(handler);
}

void ErrorReporter::Report(std::exception_ptr error) {
    if (errorHandler) {
        errorHandler(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}
