#pragma once

#include <QByteArray>
#include <QTimer>
#include <map>
#include <memory>

#include "speech/audio/AudioOutput.h"

class QAudioSink;
class QIODevice;

// Plays through Qt Multimedia to the system's sound server (PulseAudio or PipeWire).
// While nothing plays it holds no open stream and runs no timer.
class QtAudioOutput : public AudioOutput {
    Q_OBJECT

public:
    explicit QtAudioOutput(QObject* parent = nullptr);
    ~QtAudioOutput() override;

    bool Start(int sampleRate) override;
    void Write(std::span<const std::int16_t> samples) override;
    void Finish() override;
    void Stop() override;

private:
    void Feed();
    bool Drained();
    void Close();
    void Fail(const QString& cause);

    // One sink per sample rate, kept stopped between streams: destroying a sink runs a
    // nested event loop, which must not happen in the middle of the caller's work.
    struct SinkForRate {
        QByteArray device;  // the output it plays to
        std::unique_ptr<QAudioSink> sink;
    };
    std::map<int, SinkForRate> sinks_;
    QAudioSink* sink_ = nullptr;   // the sink of the open stream
    QIODevice* device_ = nullptr;  // where the open stream takes its samples, owned by sink_
    QByteArray pending_;           // samples the sound server has no room for yet
    qint64 bytesWritten_ = 0;
    bool finishing_ = false;
    qint64 drainDeadlineMs_ = 0;
    QTimer feedTimer_;  // runs only while samples wait or the end is being played
};
