#include "tests/support/control/RealControl.h"

#include "platform/ClassFactory.h"
#include "speech/HTTSLib_TLB.h"
#include "speech/control/TextToSpeechControl.h"

ScopedRealControl::ScopedRealControl(std::shared_ptr<AudioRecording> recording,
                                     std::function<Engines()> engines)
    : recording(std::move(recording)) {
    TextToSpeechControlConfig config;
    config.engines = std::move(engines);
    if (this->recording) {
        config.audioOutput = [played = this->recording] {
            return std::make_unique<RecordingAudioOutput>(played);
        };
    }
    RegisterTextToSpeechControl(config);
}

ScopedRealControl::~ScopedRealControl() {
    ControlClassFactory::Unregister(CLSID_TextToSpeech);
}
