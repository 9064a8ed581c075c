// The karuta reader's rhythm, as the real control and the Open JTalk voice render the hundred
// poems: each copy read as Read speaks a card (twice), recorded as the control hands its audio to
// a sound output. These figures are taken inside the process, from the samples the control plays;
// the rhythm at a sound server's sink is measured by reading_rhythm_at_the_sink.
//
// Prints, over the hundred poems: the 上の句 and the 下の句 with its hold (median and spread),
// the breath between them and the seam between the two copies, the longest break inside a half,
// how steady the hold is (its deepest dip, its pitch range), and the synthesis cost as a
// real-time factor.
//
// koefuda_karuta_rhythm_bench [N|TEXT] [WAVE] [VOICE]: the first N poems (all by default), or
// those holding TEXT; with WAVE,
// the first poem's reading is written there too, to look at; with VOICE, read by the first voice
// whose name holds it ("eSpeak") instead of the default voice.
#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstdio>

#include "bench/support/BenchSupport.h"
#include "platform/ClassFactory.h"
#include "speech/HTTSLib_OCX.h"
#include "speech/control/TextToSpeechControl.h"
#include "speech/japanese/ReadingPlan.h"
#include "tests/support/audio/Listening.h"
#include "tests/support/audio/RecordingAudioOutput.h"
#include "tests/support/japanese/SpokenPhonemes.h"

namespace {

// The hold's bounds: a steady vowel.
constexpr double kMostDipDb = 6;
constexpr double kMostRange = 2;

void PrintSpread(const char* what, const Figures& figures, const char* bound) {
    if (figures.values.empty()) {
        std::printf("  %-34s no measurement\n", what);
        return;
    }
    const auto [low, high] = std::minmax_element(figures.values.begin(), figures.values.end());
    std::printf("  %-34s median %6.2f   min %6.2f   max %6.2f   spread %5.2f   (%s)\n", what,
                figures.Median(), *low, *high, *high - *low, bound);
}

void WriteWave(const QString& file, int sampleRate, const std::vector<std::int16_t>& samples) {
    QByteArray data("RIFF....WAVEfmt ");
    const auto add32 = [&](quint32 v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    const auto add16 = [&](quint16 v) { data.append(reinterpret_cast<const char*>(&v), 2); };
    add32(16);
    add16(1);
    add16(1);
    add32(sampleRate);
    add32(sampleRate * 2);
    add16(2);
    add16(16);
    data.append("data");
    add32(static_cast<quint32>(samples.size() * 2));
    data.append(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
    qToLittleEndian<quint32>(quint32(data.size() - 8), data.data() + 4);
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(data);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList cards = SampleDeck();
    if (argc > 1) {
        bool isCount = false;
        const QString chosen = QString::fromLocal8Bit(argv[1]);
        const int count = chosen.toInt(&isCount);
        cards = isCount ? cards.mid(0, count) : cards.filter(chosen);
    }
    const QString waveFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString voiceName = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    const auto recording = std::make_shared<AudioRecording>();
    TextToSpeechControlConfig config;
    config.audioOutput = [recording] { return std::make_unique<RecordingAudioOutput>(recording); };
    RegisterTextToSpeechControl(config);
    TTextToSpeech speech;
    speech.StopSpeaking();
    int voice = 0;
    while (voice < speech.EngineCount() && !speech.Speaker(voice).contains(voiceName)) ++voice;
    if (!speech.Speaker(voice).contains(voiceName)) {
        std::printf("No voice named %s\n", qUtf8Printable(voiceName));
        return 1;
    }
    speech.Select(voice);
    std::printf("Voice: %s\n\n", qUtf8Printable(speech.Speaker(voice)));

    Figures upper, lower, breath, seam, longestBreak, dip, pitchRange, realTime;
    int readings = 0, shapeless = 0;
    for (const QString& card : cards) {
        const Clock::time_point start = Clock::now();
        const std::size_t streamsBefore = recording->streams.size();
        speech.Speak(card + card, 2);
        if (!WaitUntil([&] {
                return recording->streams.size() > streamsBefore && recording->Last()->finished;
            })) {
            std::printf("  no end to: %s\n", qUtf8Printable(card));
            continue;
        }
        const double seconds = MillisecondsBetween(start, Clock::now()) / 1000;
        const RecordedStream& stream = *recording->Last();
        realTime.Add(seconds / stream.Seconds());
        if (readings++ == 0 && !waveFile.isEmpty()) {
            WriteWave(waveFile, stream.sampleRate, stream.samples);
        }
        // Two copies, each a 上の句 and a 下の句 parted by the breath.
        const QList<SoundRun> runs = SoundRuns(stream.samples, stream.sampleRate, 0.5);
        if (runs.size() != 4) {
            ++shapeless;
            std::printf("  %lld stretches of sound, not 4: %s\n",
                        static_cast<long long>(runs.size()), qUtf8Printable(card));
            continue;
        }
        for (int copy = 0; copy < 2; ++copy) {
            const SoundRun& up = runs[2 * copy];
            const SoundRun& down = runs[2 * copy + 1];
            upper.Add(up.Length());
            lower.Add(down.Length());
            breath.Add(down.start - up.end);
            longestBreak.Add(
                std::max(LongestSilence(stream.samples, stream.sampleRate, up.start, up.end),
                         LongestSilence(stream.samples, stream.sampleRate, down.start, down.end)));
            // The hold, from its start to its fade. The fade falls below the silence level a
            // little before its end, and the mora's consonant opens the hold: the first quarter
            // second is left out.
            const double holdStart =
                down.end - std::chrono::duration<double>(KarutaRhythm::kHold).count() + 0.25;
            const double fadeStart =
                down.end - std::chrono::duration<double>(KarutaRhythm::kHoldFade).count();
            const Steadiness steady =
                SteadinessOf(stream.samples, stream.sampleRate, holdStart, fadeStart);
            dip.Add(steady.deepestDipDb);
            pitchRange.Add(steady.pitchRangeSemitones);
            if (steady.deepestDipDb > kMostDipDb || steady.pitchRangeSemitones > kMostRange) {
                std::printf("  an unsteady hold (%.1f dB dip, %.1f semitones): %s\n",
                            steady.deepestDipDb, steady.pitchRangeSemitones, qUtf8Printable(card));
            }
        }
        seam.Add(runs[2].start - runs[1].end);
    }
    ControlClassFactory::Unregister(CLSID_TextToSpeech);

    std::printf("%d poems read twice as Read speaks them; %d not in two halves per copy\n",
                readings, shapeless);
    std::printf("Seconds:\n");
    PrintSpread("上の句", upper, "6.0 ± 0.5, spread at most 1.0");
    PrintSpread("breath", breath, "0.5 to 1.5");
    PrintSpread("下の句 with its hold", lower, "8.0 ± 0.8, spread at most 1.0");
    PrintSpread("seam between the copies", seam, "1.0 ± 0.3");
    PrintSpread("longest break inside a half", longestBreak, "under 0.4");
    std::printf("The hold, from its start to its fade:\n");
    PrintSpread("deepest dip, dB", dip, "at most 6");
    PrintSpread("pitch range, semitones", pitchRange, "at most 2");
    std::printf("Synthesis cost (inside the process):\n");
    PrintSpread("real-time factor", realTime, "seconds of work per second of audio");
    return 0;
}
