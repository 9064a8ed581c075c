#include "tests/support/audio/SoundServer.h"

#include <QProcess>
#include <optional>

namespace SoundServer {

namespace {

// Runs the program; gives what it wrote, or nothing when it failed.
std::optional<QByteArray> Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

bool Run(const QString& program, const QStringList& arguments) {
    return Output(program, arguments).has_value();
}

bool Control(const QString& command) {
    return Run(QStringLiteral("bash"), {qEnvironmentVariable("KOEFUDA_SOUND_SERVER"), command});
}

}  // namespace

QString Kind() {
    return qEnvironmentVariable("KOEFUDA_SOUND_SERVER_KIND");
}

bool Stop() {
    return Control(QStringLiteral("stop")) && !Pactl({QStringLiteral("info")});
}

bool Start() {
    return Control(QStringLiteral("start"));
}

bool Pause() {
    return Control(QStringLiteral("pause"));
}

bool Resume() {
    return Control(QStringLiteral("resume"));
}

bool Pactl(const QStringList& arguments) {
    return Run(QStringLiteral("pactl"), arguments);
}

QString DefaultSink() {
    return QString::fromUtf8(Output(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")})
                                 .value_or(QByteArray())
                                 .trimmed());
}

}  // namespace SoundServer
