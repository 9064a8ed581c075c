#include "speech/engines/espeak/EspeakEngine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QFile>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "speech/japanese/JapaneseReading.h"

namespace {

const QString kEngineName = QStringLiteral("eSpeak NG");
// Audio is handed over in pieces of this length, which also bounds how long a cancel waits.
constexpr int kBufferMilliseconds = 50;

struct SynthesisRun {
    int sampleRate;
    const std::atomic<bool>& cancel;
    const AudioCallback& onAudio;
    std::exception_ptr failure;
};

// The library's global state, touched only under the lock.
struct Library {
    std::mutex lock;
    std::optional<QString> dataPath;  // of the last initialisation
    QString failure;                  // why it failed; empty when it succeeded
    int sampleRate = 0;
    SynthesisRun* run = nullptr;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

int OnSynthesised(short* samples, int count, espeak_EVENT*) {
    SynthesisRun& run = *TheLibrary().run;
    if (run.cancel.load()) {
        return 1;
    }
    if (samples != nullptr && count > 0) {
        try {
            run.onAudio(run.sampleRate, std::span<const std::int16_t>(samples, count));
        } catch (...) {
            run.failure = std::current_exception();
            return 1;
        }
    }
    return run.cancel.load() ? 1 : 0;
}

QString StatusText(espeak_ng_STATUS status) {
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// Makes the library ready for dataPath; call with the lock held. Returns false when it cannot be.
bool Prepare(Library& library, const QString& dataPath) {
    if (library.dataPath == dataPath) {
        return library.failure.isEmpty();
    }
    if (library.dataPath) {
        espeak_ng_Terminate();
    }
    library.dataPath = dataPath;
    library.failure.clear();

    const QByteArray path = QFile::encodeName(dataPath);
    espeak_ng_InitializePath(dataPath.isEmpty() ? nullptr : path.constData());
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status == ENS_OK) {
        status =
            espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMilliseconds, nullptr);
    }
    if (status != ENS_OK) {
        library.failure =
            QStringLiteral("eSpeak NG を初期化できません (%1)").arg(StatusText(status));
        return false;
    }
    espeak_SetSynthCallback(&OnSynthesised);
    library.sampleRate = espeak_ng_GetSampleRate();
    return true;
}

// "ja" from the library's list of priority bytes and language names.
QString Language(const espeak_VOICE& voice) {
    if (voice.languages == nullptr || voice.languages[0] == 0) {
        return {};
    }
    return QString::fromLatin1(voice.languages + 1)
        .toLower()
        .replace(QLatin1Char('_'), QLatin1Char('-'));
}

}  // namespace

EspeakEngine::EspeakEngine(EspeakConfig config) : config_(std::move(config)) {}

QList<Voice> EspeakEngine::Voices() const {
    QList<Voice> voices;
    Library& library = TheLibrary();
    const std::lock_guard lock(library.lock);
    if (!Prepare(library, config_.dataPath)) {
        return voices;
    }
    for (const espeak_VOICE** listed = espeak_ListVoices(nullptr); listed && *listed; ++listed) {
        const QString name = QString::fromUtf8((*listed)->name);
        voices.append({kEngineName, name, Language(**listed), name});
    }
    return voices;
}

QString EspeakEngine::SpokenText(const Voice& voice, const QString& text) const {
    return voice.IsJapanese() ? SpokenJapaneseInKana(text) : text;
}

void EspeakEngine::Synthesize(const Voice& voice, const QString& text,
                              const std::atomic<bool>& cancel, const AudioCallback& onAudio) {
    // Outside the library's lock: other threads' synthesis need not wait for it.
    const QByteArray utf8 = SpokenText(voice, text).toUtf8();
    Library& library = TheLibrary();
    const std::lock_guard lock(library.lock);
    if (!Prepare(library, config_.dataPath)) {
        throw SynthesisError(library.failure);
    }
    if (espeak_SetVoiceByName(voice.id.toUtf8().constData()) != EE_OK) {
        throw SynthesisError(QStringLiteral("eSpeak NG の声 %1 を選べません").arg(voice.id));
    }

    SynthesisRun run{library.sampleRate, cancel, onAudio, nullptr};
    library.run = &run;
    const espeak_ERROR result = espeak_Synth(utf8.constData(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr);
    library.run = nullptr;
    if (run.failure) {
        std::rethrow_exception(run.failure);
    }
    if (result != EE_OK && !cancel.load()) {
        throw SynthesisError(QStringLiteral("eSpeak NG で音声を合成できません"));
    }
}
