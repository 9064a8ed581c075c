#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

// One installed voice of a synthesiser.
struct Voice {
    QString engine;    // the synthesiser, as a person names it: "Open JTalk", "eSpeak NG"
    QString name;      // the voice's own name
    QString language;  // language code, "ja" or "ja-JP" for Japanese
    QString id;        // what the engine needs to find the voice again (a file, a voice name)

    bool IsJapanese() const {
        return language.section(u'-', 0, 0).compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0;
    }
};

// A synthesis that failed; the cause is worded for the user (Japanese).
class SynthesisError : public std::runtime_error {
public:
    explicit SynthesisError(const QString& cause)
        : std::runtime_error(cause.toStdString()), cause_(cause) {}
    const QString& Cause() const { return cause_; }

private:
    QString cause_;
};

// Mono, signed 16-bit samples at the given rate.
using AudioCallback = std::function<void(int sampleRate, std::span<const std::int16_t> samples)>;

// A synthesiser. Synthesize runs on a worker thread, never on the user-interface thread.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    virtual QList<Voice> Voices() const = 0;

    // The text as the voice is given it: the engine's reading front-end applied to text.
    virtual QString SpokenText(const Voice& voice, const QString& text) const {
        Q_UNUSED(voice);
        return text;
    }

    // Synthesises SpokenText(voice, text) with voice, handing audio to onAudio as soon as it is
    // ready, in order. Returns when the text is done, or promptly once cancel is set. Raises
    // SynthesisError.
    virtual void Synthesize(const Voice& voice, const QString& text,
                            const std::atomic<bool>& cancel, const AudioCallback& onAudio) = 0;
};
