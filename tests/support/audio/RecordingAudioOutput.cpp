#include "RecordingAudioOutput.h"

#include <QMetaObject>
#include <algorithm>
#include <cstdlib>

namespace {
SteadyTime Now() {
    return std::chrono::steady_clock::now();
}
}  // namespace

std::optional<SteadyTime> RecordedStream::FirstSampleTime() const {
    if (writes.empty()) return std::nullopt;
    return writes.front().time;
}

std::optional<SteadyTime> RecordedStream::FirstSoundTime(int threshold) const {
    const auto loud = std::find_if(samples.begin(), samples.end(),
                                   [threshold](std::int16_t s) { return std::abs(s) > threshold; });
    if (loud == samples.end()) return std::nullopt;
    const auto position = static_cast<std::size_t>(loud - samples.begin());
    for (const Write& write : writes) {
        if (position < write.firstSample + write.count) return write.time;
    }
    return std::nullopt;
}

std::optional<SteadyTime> RecordedStream::LastWriteTime() const {
    if (writes.empty()) return std::nullopt;
    return writes.back().time;
}

std::size_t RecordedStream::LoudSamples(int threshold) const {
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(),
                      [threshold](std::int16_t s) { return std::abs(s) > threshold; }));
}

double RecordedStream::Seconds() const {
    return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
}

std::size_t AudioRecording::TotalSamples() const {
    std::size_t total = 0;
    for (const RecordedStream& stream : streams) total += stream.samples.size();
    return total;
}

RecordingAudioOutput::RecordingAudioOutput(std::shared_ptr<AudioRecording> recording,
                                           QObject* parent)
    : AudioOutput(parent), recording_(std::move(recording)) {}

RecordedStream* RecordingAudioOutput::Open() {
    return open_ ? &recording_->streams.back() : nullptr;
}

bool RecordingAudioOutput::Start(int sampleRate) {
    if (RecordedStream* previous = Open()) previous->stopped = Now();
    RecordedStream stream;
    stream.sampleRate = sampleRate;
    stream.started = Now();
    recording_->streams.push_back(std::move(stream));
    open_ = true;
    return true;
}

void RecordingAudioOutput::Write(std::span<const std::int16_t> samples) {
    RecordedStream* stream = Open();
    if (!stream || samples.empty()) return;
    stream->writes.push_back({Now(), stream->samples.size(), samples.size()});
    stream->samples.insert(stream->samples.end(), samples.begin(), samples.end());
}

void RecordingAudioOutput::Finish() {
    RecordedStream* stream = Open();
    if (!stream) return;
    stream->finished = Now();
    open_ = false;
    const std::size_t index = recording_->streams.size() - 1;
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            // Unless another stream has started since.
            if (!open_ && recording_->streams.size() - 1 == index) emit finished();
        },
        Qt::QueuedConnection);
}

void RecordingAudioOutput::Stop() {
    RecordedStream* stream = Open();
    if (!stream) return;
    stream->stopped = Now();
    open_ = false;
}
