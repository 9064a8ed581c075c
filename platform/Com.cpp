#include "platform/Com.h"

#include <QHash>

#include "platform/Exceptions.h"

QString SystemErrorText(HRESULT code) {
    // The system texts of the codes this program meets, as a Japanese system words them.
    static const QHash<HRESULT, QString> texts = {
        {E_FAIL, QStringLiteral("エラーを特定できません")},
        {E_NOINTERFACE, QStringLiteral("インターフェイスがサポートされていません")},
        {E_POINTER, QStringLiteral("無効なポインタです")},
        {E_UNEXPECTED, QStringLiteral("致命的なエラーです")},
        {E_OUTOFMEMORY, QStringLiteral("この操作を完了するのに十分な記憶域がありません")},
        {E_INVALIDARG, QStringLiteral("パラメータが間違っています")},
        {REGDB_E_CLASSNOTREG, QStringLiteral("クラスが登録されていません")},
        {DISP_E_MEMBERNOTFOUND, QStringLiteral("メンバが見つかりません")},
        {DISP_E_EXCEPTION, QStringLiteral("例外が発生しました")},
    };
    return texts.value(code);
}

namespace {
QString OleErrorMessage(HRESULT code) {
    const QString text = SystemErrorText(code);
    if (!text.isNull()) return text;
    // Hexadecimal digits come out upper case, as the platform's formatter writes them.
    return QStringLiteral("OLE エラー %1")
        .arg(QString::number(static_cast<quint32>(code), 16).toUpper().rightJustified(8, u'0'));
}
}  // namespace

EOleSysError::EOleSysError(HRESULT code) : Exception(OleErrorMessage(code)), code_(code) {}
