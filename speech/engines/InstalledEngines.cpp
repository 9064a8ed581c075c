#include "speech/engines/InstalledEngines.h"

#include "speech/engines/espeak/EspeakEngine.h"
#include "speech/engines/openjtalk/OpenJTalkEngine.h"

std::vector<std::shared_ptr<SpeechEngine>> InstalledEngines() {
    OpenJTalkConfig openJTalk;
    // A reader speaks one text after another: the next run of the program waits ready.
    openJTalk.keepSpareProcesses = true;
    return {std::make_shared<OpenJTalkEngine>(openJTalk),
            std::make_shared<EspeakEngine>(EspeakConfig{})};
}
