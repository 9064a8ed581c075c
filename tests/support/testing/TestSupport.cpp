#include "tests/support/testing/TestSupport.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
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

bool RequireVoice(bool installed, const char* engine, const QString& voice) {
    if (installed) return true;
    const QStringList absent =
        qEnvironmentVariable("KOEFUDA_TEST_ABSENT_VOICES")
            .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    // In lambdas, since GTEST_SKIP and FAIL return from the function they are in.
    if (absent.contains(QLatin1String(engine))) {
        [&] { GTEST_SKIP() << qPrintable(voice) << " is not installed here on purpose"; }();
    } else {
        [&] {
            FAIL() << qPrintable(voice) << " is not found; on a machine that lacks it on purpose, "
                   << "KOEFUDA_TEST_ABSENT_VOICES names " << engine;
        }();
    }
    return false;
}
