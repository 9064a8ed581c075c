#include "speech/engines/openjtalk/TimedVoice.h"

extern "C" {
#include <HTS_engine.h>
// Exported by libHTSEngine but left out of its header: frees a rendering, keeping the parameters
// it was rendered from.
void HTS_GStreamSet_clear(HTS_GStreamSet* gss);
}

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <utility>

#include "speech/engines/SpeechEngine.h"

namespace {

// The most a consonant is stretched in a slow phrase: more and a stop or a fricative is heard
// drawn out. Chosen on spectrograms of the hundred poems read at the karuta pace: at 1.3 the
// words stay crisp, while the vowels carry the rest.
constexpr double kMostConsonantStretch = 1.3;
// Every cut is faded over this, so that it does not click.
constexpr double kEdgeFadeSeconds = 0.005;
// A state whose voicing weight (of the log F0 stream) is above this is voiced, as the engine
// decides it.
constexpr double kVoicedWeight = 0.5;
constexpr std::size_t kSpectrumStream = 0;
constexpr std::size_t kPitchStream = 1;

// The quinphone of a label: p1^p2-p3+p4=p5, the phoneme itself being p3.
struct Quinphone {
    QStringList phonemes;  // p1 to p5
    QString rest;          // from the first '/' on

    static Quinphone Of(const QString& label) {
        const qsizetype slash = label.indexOf(u'/');
        const QString head = slash < 0 ? label : label.first(slash);
        Quinphone q{{}, slash < 0 ? QString() : label.mid(slash)};
        QString current;
        for (QChar c : head) {
            if (c == u'^' || c == u'-' || c == u'+' || c == u'=') {
                q.phonemes.append(current);
                current.clear();
            } else {
                current += c;
            }
        }
        q.phonemes.append(current);
        return q;
    }
    bool IsValid() const { return phonemes.size() == 5; }
    QString Label() const {
        return phonemes[0] + u'^' + phonemes[1] + u'-' + phonemes[2] + u'+' + phonemes[3] + u'=' +
               phonemes[4] + rest;
    }
};

QString PhonemeOf(const QString& label) {
    const Quinphone q = Quinphone::Of(label);
    return q.IsValid() ? q.phonemes[2] : QString();
}

bool IsSilence(const QString& phoneme) {
    return phoneme == QLatin1String("sil") || phoneme == QLatin1String("pau");
}

// A vowel, devoiced (upper case) or not, or the moraic nasal: what a reader can hold.
bool IsHoldable(const QString& phoneme) {
    return phoneme.size() == 1 && QStringLiteral("aiueoAIUEON").contains(phoneme[0]);
}

bool IsVowel(const QString& phoneme) {
    return IsHoldable(phoneme);
}

// A devoiced vowel (Open JTalk writes it in upper case) made voiced, in every label that names
// it: a drawn-out vowel is sung, never whispered.
void MakeVoiced(QStringList& labels, qsizetype phoneme) {
    const QString devoiced = PhonemeOf(labels[phoneme]);
    if (devoiced == QLatin1String("N") || devoiced != devoiced.toUpper()) return;
    for (qsizetype k = std::max<qsizetype>(0, phoneme - 2);
         k <= std::min(labels.size() - 1, phoneme + 2); ++k) {
        Quinphone q = Quinphone::Of(labels[k]);
        if (!q.IsValid()) continue;
        q.phonemes[2 + phoneme - k] = devoiced.toLower();
        labels[k] = q.Label();
    }
}

double Rms(std::span<const std::int16_t> samples) {
    double energy = 0;
    for (std::int16_t sample : samples) energy += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(energy / double(samples.size()));
}

// A long phrase's start is rendered, and handed on, ahead of the whole, so that the listener
// hears it while the rest is made. The vocoder cannot resume, so each piece is rendered from the
// phrase's start again, in as few pieces as keep the sound going: the vocoder takes 0.13 s per
// second of audio on an idle machine (the opening of うちいでてみれば, drawn to 2.4 s), so a first
// piece of 0.3 s costs 40 ms and covers the rendering of 2.3 s.
constexpr double kOpeningSeconds = 0.3;
// Each piece after the first must be rendered within this share of the audio handed on but not
// yet played, measured at the rendering's own pace: the rest is margin for a busy machine.
constexpr double kRenderingShare = 0.6;
// Each piece is rendered from the start again, so pieces keep the sound going only while the
// vocoder is well faster than real time. Slower than this, the pieces run dry and the phrase is
// better handed on whole: under AddressSanitizer, which renders about 2.5 times slower (0.13
// becomes some 0.33), the busy-window test heard an underflow on PipeWire.
constexpr double kSlowestPacedRealTimeFactor = 0.3;

// The voice models a word's last vowel as fading, some 10 dB below the speech before it: held for
// seconds, it would sound distant. The hold is brought up to the level of the phrase's body, at
// most by this, rising over its onset so that no step is heard.
constexpr double kMostHoldGain = 4.0;
constexpr double kHoldRiseSeconds = 0.05;

void RaiseHold(std::vector<std::int16_t>& samples, std::size_t holdStart, std::size_t steadyStart,
               std::size_t shortestRise) {
    const std::size_t riseEnd = std::max(steadyStart, holdStart + shortestRise);
    if (riseEnd >= samples.size()) return;
    const std::span<const std::int16_t> all(samples);
    const double hold =
        Rms(all.subspan(riseEnd, std::min(samples.size() - riseEnd, shortestRise * 4)));
    const double body = Rms(all.first(holdStart));
    if (hold <= 0 || body <= hold) return;
    const double gain = std::min(kMostHoldGain, body / hold);
    for (std::size_t i = holdStart; i < samples.size(); ++i) {
        const double rise = std::min(1.0, double(i - holdStart) / double(riseEnd - holdStart));
        const double value = samples[i] * (1 + (gain - 1) * rise);
        samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }
}

void Fade(std::vector<std::int16_t>& samples, std::size_t from, std::size_t length, bool in) {
    length = std::min(length, samples.size() - std::min(from, samples.size()));
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / double(length);
        const double gain = 0.5 * (1 + std::cos(std::numbers::pi * (in ? 1 - t : t)));
        samples[from + i] = static_cast<std::int16_t>(std::lround(samples[from + i] * gain));
    }
}

}  // namespace

QStringList FullContextLabels(const QByteArray& trace) {
    QStringList labels;
    bool inLabels = false;
    for (const QByteArray& line : trace.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!inLabels) {
            inLabels = trimmed == "[Output label]";
            continue;
        }
        if (trimmed.isEmpty()) break;
        // "start end label", or the label alone.
        const QList<QByteArray> fields = trimmed.split(' ');
        labels.append(QString::fromUtf8(fields.last()));
    }
    if (labels.isEmpty()) {
        throw SynthesisError(QStringLiteral("音声合成プログラムの出力に音素の並びがありません"));
    }
    return labels;
}

struct TimedVoice::Engine {
    HTS_Engine hts;
    Engine() { HTS_Engine_initialize(&hts); }
    // clear() frees the voice but not the last rendering: that is refresh()'s.
    ~Engine() {
        HTS_Engine_refresh(&hts);
        HTS_Engine_clear(&hts);
    }
};

bool VocoderPace::KeepsPiecesGoing() const {
    const double measured = realTimeFactor_.load();
    return measured > 0 && measured < kSlowestPacedRealTimeFactor;
}

void VocoderPace::Record(double realTimeFactor) {
    realTimeFactor_.store(realTimeFactor);
}

TimedVoice::TimedVoice(const QString& voiceFile, VocoderPace& pace)
    : file_(voiceFile), engine_(std::make_unique<Engine>()), pace_(pace) {
    QByteArray path = QFile::encodeName(voiceFile);
    char* voices[] = {path.data()};
    if (!HTS_Engine_load(&engine_->hts, voices, 1)) {
        throw SynthesisError(QStringLiteral("Open JTalk の声 %1 を読み込めません").arg(voiceFile));
    }
}

TimedVoice::~TimedVoice() = default;

int TimedVoice::SampleRate() const {
    return static_cast<int>(HTS_Engine_get_sampling_frequency(&engine_->hts));
}

std::vector<std::int16_t> TimedVoice::Render(const QStringList& givenLabels,
                                             const PhraseTiming& timing,
                                             const OpeningCallback& onOpening) {
    QStringList labels = givenLabels;
    qsizetype first = 0;
    while (first < labels.size() && IsSilence(PhonemeOf(labels[first]))) ++first;
    qsizetype last = labels.size() - 1;
    while (last >= first && IsSilence(PhonemeOf(labels[last]))) --last;
    if (first > last) return {};
    const bool drawnEnd = !timing.IsNatural() && IsHoldable(PhonemeOf(labels[last]));
    if (drawnEnd) MakeVoiced(labels, last);

    HTS_Engine& hts = engine_->hts;
    HTS_Engine_refresh(&hts);
    std::vector<QByteArray> utf8;
    for (const QString& label : labels) utf8.push_back(label.toUtf8());
    std::vector<char*> lines;
    for (QByteArray& line : utf8) lines.push_back(line.data());
    if (!HTS_Engine_generate_state_sequence_from_strings(&hts, lines.data(), lines.size())) {
        throw SynthesisError(QStringLiteral("Open JTalk の声で音声を合成できません"));
    }

    const std::size_t states = HTS_Engine_get_nstate(&hts);
    const double framesPerMs = double(SampleRate()) / double(HTS_Engine_get_fperiod(&hts)) / 1000;
    std::size_t* duration = hts.sss.duration;
    const auto stateOf = [&](qsizetype phoneme, std::size_t state) {
        return static_cast<std::size_t>(phoneme) * states + state;
    };

    std::optional<std::size_t> steadyState;  // of the drawn end
    if (!timing.IsNatural()) {
        // The phrase's body (all but the drawn end) is stretched to the length the timing
        // leaves it: consonants a little, vowels the rest.
        const qsizetype bodyEnd = drawnEnd ? last : last + 1;
        double consonants = 0;
        double vowels = 0;
        for (qsizetype p = first; p < bodyEnd; ++p) {
            for (std::size_t s = 0; s < states; ++s) {
                (IsVowel(PhonemeOf(labels[p])) ? vowels : consonants) += duration[stateOf(p, s)];
            }
        }
        const double drawnFrames = drawnEnd ? timing.drawnEnd.count() * framesPerMs : 0;
        const double bodyFrames = std::max(1.0, timing.length.count() * framesPerMs - drawnFrames);
        double consonantStretch =
            std::min(kMostConsonantStretch, bodyFrames / (consonants + vowels));
        double vowelStretch =
            vowels > 0 ? (bodyFrames - consonants * consonantStretch) / vowels : consonantStretch;
        if (vowelStretch < consonantStretch) {
            consonantStretch = vowelStretch = bodyFrames / (consonants + vowels);
        }
        // Rounded as a running total, so that the body's length comes out exact.
        double exact = 0;
        std::size_t given = 0;
        for (qsizetype p = first; p < bodyEnd; ++p) {
            const double stretch = IsVowel(PhonemeOf(labels[p])) ? vowelStretch : consonantStretch;
            for (std::size_t s = 0; s < states; ++s) {
                exact += duration[stateOf(p, s)] * stretch;
                const std::size_t frames =
                    std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(exact)) - given);
                duration[stateOf(p, s)] = frames;
                given += frames;
            }
        }

        if (drawnEnd) {
            // The steady state of the vowel carries its length: the loudest voiced one.
            std::size_t steady = states / 2;
            double loudest = -HUGE_VAL;
            for (std::size_t s = 0; s < states; ++s) {
                const std::size_t state = stateOf(last, s);
                const HTS_SStream& pitch = hts.sss.sstream[kPitchStream];
                const double energy = hts.sss.sstream[kSpectrumStream].mean[state][0];
                if ((!pitch.msd || pitch.msd[state] > kVoicedWeight) && energy > loudest) {
                    loudest = energy;
                    steady = s;
                }
            }
            // A faded hold ends in its steady state; the decay after it would be faded away.
            if (timing.fadeOut.count() > 0) {
                for (std::size_t s = steady + 1; s < states; ++s) duration[stateOf(last, s)] = 1;
            }
            std::size_t others = 0;
            for (std::size_t s = 0; s < states; ++s) {
                if (s != steady) others += duration[stateOf(last, s)];
            }
            steadyState = steady;
            const auto drawn = static_cast<std::size_t>(std::lround(drawnFrames));
            duration[stateOf(last, steady)] =
                std::max<std::size_t>(1, drawn - std::min(drawn, others));
            // Global variance would pull a long flat state about; it is the rest that needs it.
            for (std::size_t stream = 0; stream < hts.sss.nstream; ++stream) {
                if (hts.sss.sstream[stream].gv_switch) {
                    hts.sss.sstream[stream].gv_switch[stateOf(last, steady)] = FALSE;
                }
            }
        }
        std::size_t total = 0;
        for (std::size_t s = 0; s < hts.sss.total_state; ++s) total += duration[s];
        hts.sss.total_frame = total;
    }

    if (!HTS_Engine_generate_parameter_sequence(&hts)) {
        throw SynthesisError(QStringLiteral("Open JTalk の声で音声を合成できません"));
    }
    const std::size_t period = HTS_Engine_get_fperiod(&hts);
    std::size_t startFrame = 0;
    for (std::size_t s = 0; s < stateOf(first, 0); ++s) startFrame += duration[s];
    std::size_t endFrame = startFrame;
    for (std::size_t s = stateOf(first, 0); s < stateOf(last + 1, 0); ++s) endFrame += duration[s];
    const auto edge = static_cast<std::size_t>(kEdgeFadeSeconds * SampleRate());
    const auto fade = std::max(
        edge, static_cast<std::size_t>(double(timing.fadeOut.count()) * SampleRate() / 1000));
    // The phrase's samples from its first phoneme, through frame `upTo`.
    const auto generate = [&](std::size_t upTo) {
        if (!HTS_Engine_generate_sample_sequence(&hts)) {
            throw SynthesisError(QStringLiteral("Open JTalk の声で音声を合成できません"));
        }
        const std::size_t available = HTS_Engine_get_nsamples(&hts);
        const std::size_t begin = std::min(available, startFrame * period);
        const std::size_t end = std::min(available, upTo * period);
        std::vector<std::int16_t> samples(end - begin);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double value = HTS_Engine_get_generated_speech(&hts, begin + i);
            samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
        }
        Fade(samples, 0, edge, true);
        return samples;
    };

    // The vocoder works frame by frame from the start, so the start rendered on its own is the
    // start of the whole: it can be heard while more is rendered after it. Only what the hold and
    // the final fade leave alone can go ahead.
    std::size_t untouchedFrames = 0;
    for (std::size_t s = 0; s < stateOf(last, 0); ++s) untouchedFrames += duration[s];
    untouchedFrames = std::min(untouchedFrames, endFrame - std::min(endFrame, fade / period + 1));
    const auto openingFrames = static_cast<std::size_t>(kOpeningSeconds * SampleRate()) / period;
    std::size_t handedFrames = startFrame;
    const double frameSeconds = double(period) / SampleRate();
    if (onOpening && pace_.KeepsPiecesGoing() && untouchedFrames > startFrame + 2 * openingFrames) {
        const std::size_t wholeFrames = hts.pss.total_frame;
        std::size_t upTo = startFrame + openingFrames;
        std::chrono::steady_clock::time_point firstHanded;
        while (upTo >= handedFrames + openingFrames && upTo < untouchedFrames) {
            const auto rendering = std::chrono::steady_clock::now();
            hts.pss.total_frame = upTo;
            std::vector<std::int16_t> piece = generate(upTo);
            hts.pss.total_frame = wholeFrames;
            HTS_GStreamSet_clear(&hts.gss);
            const auto handed = std::chrono::steady_clock::now();
            if (handedFrames == startFrame) firstHanded = handed;
            piece.erase(
                piece.begin(),
                piece.begin() + std::min(piece.size(), (handedFrames - startFrame) * period));
            onOpening(std::move(piece));
            handedFrames = upTo;

            const double secondsPerFrame =
                std::chrono::duration<double>(handed - rendering).count() / double(upTo);
            const double ahead = double(handedFrames - startFrame) * frameSeconds -
                                 std::chrono::duration<double>(handed - firstHanded).count();
            const auto reachable =
                static_cast<std::size_t>(kRenderingShare * ahead / secondsPerFrame);
            if (reachable >= endFrame) break;
            upTo = std::min(reachable, untouchedFrames);
        }
    }
    const auto rendering = std::chrono::steady_clock::now();
    std::vector<std::int16_t> samples = generate(endFrame);
    pace_.Record(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - rendering).count() /
        (double(endFrame) * frameSeconds));
    const std::size_t begin = startFrame * period;
    if (steadyState && timing.fadeOut.count() > 0) {
        const auto sampleAt = [&](std::size_t state) {
            std::size_t frame = 0;
            for (std::size_t s = 0; s < state; ++s) frame += duration[s];
            return frame * period - std::min(frame * period, begin);
        };
        RaiseHold(samples, sampleAt(stateOf(last, 0)), sampleAt(stateOf(last, *steadyState)),
                  static_cast<std::size_t>(kHoldRiseSeconds * SampleRate()));
    }
    Fade(samples, samples.size() - std::min(fade, samples.size()), fade, false);
    samples.erase(samples.begin(),
                  samples.begin() + std::min((handedFrames - startFrame) * period, samples.size()));
    return samples;
}
