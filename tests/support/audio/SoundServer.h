#pragma once

#include <QString>

// The private sound server a test runs under (scripts/with-sound-server.sh): which kind it is,
// and taking it away and bringing it back on the same socket.
namespace SoundServer {

// "pulseaudio" or "pipewire"; empty when the test does not run under a private server.
QString Kind();
// Kills the server and returns once it no longer answers.
bool Stop();
// Starts it again with its null sink "test" as the default sink; returns once it answers.
bool Start();
// Runs pactl with the arguments; true when it succeeds.
bool Pactl(const QStringList& arguments);

}  // namespace SoundServer
