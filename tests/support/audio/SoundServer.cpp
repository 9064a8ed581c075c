#include "tests/support/audio/SoundServer.h"

#include <QProcess>

namespace SoundServer {

namespace {

bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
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

}  // namespace SoundServer
