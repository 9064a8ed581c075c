#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "speech/engines/SpeechEngine.h"

// One engine mode of the control: a voice of an installed synthesiser.
struct EngineMode {
    std::shared_ptr<SpeechEngine> engine;
    Voice voice;
    QString voiceName;    // engine, voice and language, as a person names them
    QString speakerName;  // what Speaker gives for the mode
};

// The control's engine modes. Modes 1 to n are every installed voice, Japanese voices first,
// each engine's in the order the engines are given; mode 0 is the default voice, the first
// of them (the best Japanese voice when there is one).
class EngineModes {
public:
    explicit EngineModes(const std::vector<std::shared_ptr<SpeechEngine>>& engines);

    // n: the modes are 0 to n. -1 when no voice is installed at all.
    int Count() const { return static_cast<int>(modes_.size()) - 1; }
    bool IsEmpty() const { return modes_.isEmpty(); }
    bool Contains(int index) const { return index >= 0 && index < modes_.size(); }
    const EngineMode& At(int index) const { return modes_.at(index); }

private:
    QList<EngineMode> modes_;
};

// "Open JTalk nitech-jp-atr503-m001 (日本語)"
QString VoiceDisplayName(const Voice& voice);

// Equal for the modes that speak with the same voice of the same engine (mode 0 and the mode of
// the default voice, for one).
QString VoiceKey(const EngineMode& mode);
