#include "speech/control/EngineModes.h"

#include <QLocale>
#include <algorithm>

namespace {

// The language in its own words, e.g. "日本語", "English", "Deutsch"; the code itself when
// the platform does not know it.
QString LanguageName(const QString& code) {
    for (const QString& candidate : {code, code.section(u'-', 0, 0)}) {
        const QLocale locale(candidate);
        if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage) {
            const QString name = locale.nativeLanguageName();
            if (!name.isEmpty()) return name;
        }
    }
    return code;
}

QList<Voice> VoicesOf(const SpeechEngine& engine) {
    try {
        return engine.Voices();
    } catch (const std::exception&) {
        // An engine that cannot list its voices offers none.
        return {};
    }
}

}  // namespace

QString VoiceDisplayName(const Voice& voice) {
    return QStringLiteral("%1 %2 (%3)").arg(voice.engine, voice.name, LanguageName(voice.language));
}

QString VoiceKey(const EngineMode& mode) {
    return QString::number(reinterpret_cast<quintptr>(mode.engine.get())) + u'/' + mode.voice.id;
}

EngineModes::EngineModes(const std::vector<std::shared_ptr<SpeechEngine>>& engines) {
    QList<EngineMode> voices;
    for (const std::shared_ptr<SpeechEngine>& engine : engines) {
        if (!engine) continue;
        for (const Voice& voice : VoicesOf(*engine)) {
            const QString name = VoiceDisplayName(voice);
            voices.append({engine, voice, name, name});
        }
    }
    std::stable_partition(voices.begin(), voices.end(),
                          [](const EngineMode& mode) { return mode.voice.IsJapanese(); });
    if (voices.isEmpty()) return;

    EngineMode defaultMode = voices.first();
    defaultMode.speakerName = QStringLiteral("既定の音声: %1").arg(defaultMode.voiceName);
    modes_.append(defaultMode);
    modes_.append(voices);
}
