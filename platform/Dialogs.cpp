/*
 * Passes questions and stray errors to handlers held in two globals, and falls back to standard
 * error while none is installed; setting an empty function brings the fallback back.
 */
#include "platform/Dialogs.h"

#include <cstdio>

#include "platform/Exceptions.h"

namespace {
Dialogs::QuestionHandler questionHandler;
ErrorReporter::Handler errorHandler;
}  // namespace

DialogAnswer Dialogs::AskYesNoCancel(const QString& caption, const QString& text) {
    if (questionHandler) return questionHandler(caption, text);
    std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(caption), qUtf8Printable(text));
    return DialogAnswer::No;
}

void Dialogs::SetQuestionHandler(QuestionHandler handler) {
    questionHandler = std::move(handler);
}

void ErrorReporter::SetHandler(Handler handler) {
    errorHandler = std::move(handler);
}

void ErrorReporter::Report(std::exception_ptr error) {
    if (errorHandler) {
        errorHandler(error);
        return;
    }
    // An exception_ptr gives no direct access to its exception, so it is rethrown here to reach
    // the message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "an exception of unknown type\n");
    }
}
