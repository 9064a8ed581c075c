#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "speech/engines/SpeechEngine.h"
#include "tests/support/audio/RecordingAudioOutput.h"

using Engines = std::vector<std::shared_ptr<SpeechEngine>>;

// Registers the real speech control under its class for the life of the object: over the given
// engines, or the ones installed on the machine when none are given, playing into recording, or
// to the sound server when recording is null.
class ScopedRealControl {
public:
    explicit ScopedRealControl(
        std::shared_ptr<AudioRecording> recording = std::make_shared<AudioRecording>(),
        std::function<Engines()> engines = {});
    ~ScopedRealControl();

    ScopedRealControl(const ScopedRealControl&) = delete;
    ScopedRealControl& operator=(const ScopedRealControl&) = delete;

    static std::unique_ptr<ScopedRealControl> ToSoundServer(std::function<Engines()> engines = {}) {
        return std::make_unique<ScopedRealControl>(nullptr, std::move(engines));
    }

    const std::shared_ptr<AudioRecording> recording;
};
