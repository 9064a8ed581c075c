#include "speech/audio/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>

namespace {

// What the server is given ahead of playback. A stop drops it with the stream, so its length
// costs nothing then; 80 ms rides out a busy user-interface thread, which tops it up every 10 ms.
constexpr int kBufferMs = 80;
constexpr int kFeedIntervalMs = 10;
// How long the end of a stream may take to be heard beyond what the server reports.
constexpr int kDrainGraceMs = 1000;

// Qt 6.4 tears down its PulseAudio connection at exit without waiting for the server's answers
// to a stream just closed; one arriving during the teardown aborts the process. So the exit
// waits until the last close has had time to be answered.
constexpr qint64 kSettleMs = 50;
QElapsedTimer lastClose;

void SettleBeforeExit() {
    if (!lastClose.isValid()) return;
    const qint64 left = kSettleMs - lastClose.elapsed();
    if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
}

void NoteClose() {
    static const bool registered = [] {
        qAddPostRoutine(SettleBeforeExit);
        return true;
    }();
    Q_UNUSED(registered);
    lastClose.start();
}

qint64 NowMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

}  // namespace

QtAudioOutput::QtAudioOutput(QObject* parent) : AudioOutput(parent) {
    feedTimer_.setTimerType(Qt::PreciseTimer);
    feedTimer_.setInterval(kFeedIntervalMs);
    connect(&feedTimer_, &QTimer::timeout, this, &QtAudioOutput::Feed);
}

QtAudioOutput::~QtAudioOutput() {
    Close();
    for (auto& [rate, entry] : sinks_) entry.sink->disconnect(this);
    sinks_.clear();
}

bool QtAudioOutput::Start(int sampleRate) {
    Close();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        Fail(QStringLiteral("サウンドサーバーに接続できないか、音声の出力先がありません"));
        return false;
    }
    SinkForRate& entry = sinks_[sampleRate];
    if (entry.sink && entry.device != device.id()) {
        // The user chose another output since: that sink plays to the old one.
        entry.sink->disconnect(this);
        entry.sink.release()->deleteLater();
    }
    if (!entry.sink) {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        entry.device = device.id();
        entry.sink = std::make_unique<QAudioSink>(device, format);
        entry.sink->setBufferSize(format.bytesForDuration(kBufferMs * 1000));
        connect(entry.sink.get(), &QAudioSink::stateChanged, this, [this, s = entry.sink.get()] {
            // The server went away under a playing stream.
            if (s == sink_ && s->error() == QAudio::FatalError)
                Fail(QStringLiteral("サウンドサーバーとの接続が切れました"));
        });
    }
    QAudioSink* sink = entry.sink.get();
    device_ = sink->start();
    if (!device_) {
        sink->stop();
        Fail(sink->error() == QAudio::FatalError
                 ? QStringLiteral("サウンドサーバーに接続できません")
                 : QStringLiteral("音声の出力を開けませんでした"));
        return false;
    }
    sink_ = sink;
    return true;
}

void QtAudioOutput::Write(std::span<const std::int16_t> samples) {
    if (!sink_ || samples.empty()) return;
    pending_.append(reinterpret_cast<const char*>(samples.data()),
                    static_cast<qsizetype>(samples.size_bytes()));
    Feed();
}

void QtAudioOutput::Finish() {
    if (!sink_) return;
    finishing_ = true;
    Feed();
}

void QtAudioOutput::Stop() {
    Close();
}

void QtAudioOutput::Feed() {
    if (!sink_) return;
    qsizetype offset = 0;
    while (offset < pending_.size()) {
        // Whole samples only; the server may offer an odd number of bytes.
        const qsizetype room = std::min<qsizetype>(sink_->bytesFree(), pending_.size() - offset);
        const qsizetype chunk = room & ~qsizetype(1);
        if (chunk <= 0) break;
        const qint64 written = device_->write(pending_.constData() + offset, chunk);
        if (written <= 0) break;
        offset += written;
        bytesWritten_ += written;
    }
    pending_.remove(0, offset);
    if (sink_->error() == QAudio::IOError || sink_->error() == QAudio::FatalError) {
        Fail(QStringLiteral("サウンドサーバーへ音声を送れませんでした"));
        return;
    }
    if (pending_.isEmpty() && finishing_) {
        if (drainDeadlineMs_ == 0) {
            drainDeadlineMs_ = NowMs() +
                               sink_->format().durationForBytes(sink_->bufferSize()) / 1000 +
                               kDrainGraceMs;
        }
        if (Drained()) {
            Close();
            emit finished();
            return;
        }
    }
    if (!pending_.isEmpty() || finishing_) {
        if (!feedTimer_.isActive()) feedTimer_.start();
    } else {
        feedTimer_.stop();
    }
}

bool QtAudioOutput::Drained() {
    const qint64 writtenUs = sink_->format().durationForBytes(bytesWritten_);
    return sink_->processedUSecs() >= writtenUs || NowMs() >= drainDeadlineMs_;
}

void QtAudioOutput::Close() {
    feedTimer_.stop();
    pending_.clear();
    bytesWritten_ = 0;
    finishing_ = false;
    drainDeadlineMs_ = 0;
    device_ = nullptr;
    if (QAudioSink* sink = std::exchange(sink_, nullptr)) {
        sink->stop();
        NoteClose();
    }
}

void QtAudioOutput::Fail(const QString& cause) {
    Close();
    emit failed(cause);
}
