#pragma once

#include <QString>

// The private sound server a test runs under (scripts/with-sound-server.sh): which kind it is,
// taking it away and bringing it back on the same socket, and making it hang.
namespace SoundServer {

// "pulseaudio" or "pipewire"; empty when the test does not run under a private server.
QString Kind();
// Kills the server and returns once it no longer answers.
bool Stop();
// Starts it again with its null sink "test" as the default sink; returns once it answers.
bool Start();
// Stops the server's processes without ending them: it hangs, its clients stay connected.
bool Pause();
// Lets a paused server run on.
bool Resume();
// Runs pactl with the arguments; true when it succeeds.
bool Pactl(const QStringList& arguments);
// The name of the sink that new streams play to; empty when the server does not answer.
QString DefaultSink();

}  // namespace SoundServer
