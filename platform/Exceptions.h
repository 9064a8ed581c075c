#pragma once

#include <QString>
#include <exception>

#include "platform/Com.h"

// The exception family every failure travels in. Each carries the message the user sees;
// the application shows it once, in the error box.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    virtual const char* ClassName() const { return "Exception"; }

private:
    QString message_;
    QByteArray utf8_;
};

// The silent exception: the application shows nothing for it.
class EAbort : public Exception {
public:
    EAbort() : Exception(QString()) {}
    const char* ClassName() const override { return "EAbort"; }
};

class EOleSysError : public Exception {
public:
    // Message is the system's text for the code, or "OLE エラー %.8x" when there is none.
    explicit EOleSysError(HRESULT code);
    EOleSysError(QString message, HRESULT code) : Exception(std::move(message)), code_(code) {}

    HRESULT ErrorCode() const { return code_; }
    const char* ClassName() const override { return "EOleSysError"; }

private:
    HRESULT code_;
};

class EOleException : public EOleSysError {
public:
    EOleException(QString message, HRESULT code, QString source, QString helpFile = {},
                  int helpContext = 0)
        : EOleSysError(std::move(message), code),
          source_(std::move(source)),
          helpFile_(std::move(helpFile)),
          helpContext_(helpContext) {}

    const QString& Source() const { return source_; }
    const QString& HelpFile() const { return helpFile_; }
    int HelpContext() const { return helpContext_; }
    const char* ClassName() const override { return "EOleException"; }

private:
    QString source_;
    QString helpFile_;
    int helpContext_;
};

class EFOpenError : public Exception {
public:
    explicit EFOpenError(const QString& fileName)
        : Exception(QStringLiteral("ファイル %1 は開けません").arg(fileName)) {}
    const char* ClassName() const override { return "EFOpenError"; }
};

class EStringListError : public Exception {
public:
    explicit EStringListError(int index)
        : Exception(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index)) {}
    const char* ClassName() const override { return "EStringListError"; }
};

class EOutOfResources : public Exception {
public:
    EOutOfResources() : Exception(QStringLiteral("行を挿入できません")) {}
    const char* ClassName() const override { return "EOutOfResources"; }
};

// A fault of the speech engine found after Speak had returned: names the voice and the cause.
class ESpeechError : public Exception {
public:
    ESpeechError(const QString& voice, const QString& cause)
        : Exception(QStringLiteral("音声「%1」で読み上げできませんでした: %2").arg(voice, cause)) {}
    const char* ClassName() const override { return "ESpeechError"; }
};
