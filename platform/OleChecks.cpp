/*
 * Turns a failed result code or a false assertion into a question, and the answer into an
 * exception or a return. Both checks return at once on success; otherwise they build a text naming
 * the source position and hand it to AskAfterFailedCheck. Code after a check must cope with the
 * failure, because only Yes raises.
 */
#include "platform/OleChecks.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

namespace {
const QString kLastLine =
    QStringLiteral("Press [Y]es to terminate, [N]o to continue and [C]ancel to Debug");

bool DebuggerAttached() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // On Linux this line holds the process id of the tracer, or 0 without one; mid(10) skips
        // the label's ten characters.
        if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toInt() != 0;
    }
    return false;
}

// Asks the check's question; raises on Yes, returns on No and on Cancel (after handing
// control to a debugger when one is attached).
void AskAfterFailedCheck(const QString& caption, const QString& text, const QString& failure,
                         HRESULT code, const QString& source) {
    switch (Dialogs::AskYesNoCancel(caption, text + QLatin1Char('\n') + kLastLine)) {
        case DialogAnswer::Yes:
            throw EOleException(failure, code, source);
        case DialogAnswer::Cancel:
            // Without a debugger to catch it, SIGTRAP would by default end the process, though
            // Cancel means to go on.
            if (DebuggerAttached()) std::raise(SIGTRAP);
            break;
        case DialogAnswer::No:
            break;
    }
}

QString FileName(const char* file) {
    return QFileInfo(QString::fromUtf8(file)).fileName();
}
}  // namespace

void OleResultCheck(HRESULT hr, const char* call, const char* file, int line) {
    if (!Failed(hr)) return;
    const QString source = FileName(file);
    const QString systemText = SystemErrorText(hr);
    // A code without a system text is shown in hexadecimal and in signed decimal. All values go
    // into a single arg call, so a percent sign within one is not taken for a placeholder.
    const QString text =
        systemText.isNull()
            ? QStringLiteral("(%1) Error: %2 (%3) @ %4/%5")
                  .arg(QString::fromUtf8(call),
                       QString::number(static_cast<quint32>(hr), 16).toUpper(), QString::number(hr),
                       source, QString::number(line))
            : QStringLiteral("'%1': %2 @ %3/%4")
                  .arg(QString::fromUtf8(call), systemText, source, QString::number(line));
    AskAfterFailedCheck(QStringLiteral("HRCHECK: "), text, text, hr, source);
}

void OleAssertCheck(bool condition, const char* expression, const char* file, int line) {
    if (condition) return;
    const QString source = FileName(file);
    const QString expr = QString::fromUtf8(expression);
    AskAfterFailedCheck(
        QStringLiteral("_ASSERTE: "), QStringLiteral("%1 @ %2/%3").arg(expr, source).arg(line),
        QStringLiteral("%1 failed - %2/%3").arg(expr, source).arg(line), E_FAIL, source);
}
