#pragma once

#include <memory>
#include <vector>

#include "speech/engines/SpeechEngine.h"

// The synthesisers of this machine, in the order their voices are offered: Open JTalk, then
// eSpeak NG. Each offers the voices it finds installed, or none.
std::vector<std::shared_ptr<SpeechEngine>> InstalledEngines();
