#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "speech/engines/SpeechEngine.h"

inline const QString kPoem =
    QStringLiteral("あきのたの かりおのいおの とまをあらみ わがころもでわ つゆにぬれつつ");
// As long as a poem, but prose: read at the voice's natural pace. It opens on a vowel, which is
// heard from its first sample.
inline const QString kProse =
    QStringLiteral("あさから よく はれて いい てんきです。 みんなで こうえんに いきました。");

// What an engine handed to onAudio during one Synthesize call.
struct Recording {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
    int pieces = 0;

    double Seconds() const { return sampleRate ? double(samples.size()) / sampleRate : 0.0; }
    // Seconds before the first sample that is not silence.
    double LeadingSilence() const;
    // The longest run of silence between the first and the last sound, in seconds.
    double LongestPause() const;
    double RootMeanSquare() const;
};

// Runs Synthesize, collecting its audio. afterPiece runs after each piece is recorded.
Recording Record(SpeechEngine& engine, const Voice& voice, const QString& text,
                 const std::atomic<bool>& cancel,
                 const std::function<void(const Recording&)>& afterPiece = {});
Recording Record(SpeechEngine& engine, const Voice& voice, const QString& text);
