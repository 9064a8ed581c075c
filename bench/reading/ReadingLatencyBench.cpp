// Click to first sound: how long after a command's handler is entered the first non-silent
// sample reaches the sound output, for Read on the sample deck, Once more, a double-click on an
// unread card never spoken before, and the announcement of Prepare; and StopSpeaking to silence.
// The reader window runs with the real speech control and engines; the sound output records what
// it is given and plays it at the pace of a sound card, so a game goes on as a player's would:
// each click comes once the card has been heard, or a pause after its first sound.
//
// Beside each command, in the same run, the naive reader for the same text: open_jtalk writing a
// wave file, then reading it back to find its first non-silent sample.
//
//   reading_latency_bench [RUNS [PAUSE_MS]]     (default 30 runs, 1500 ms)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "platform/ClassFactory.h"
#include "speech/control/TextToSpeechControl.h"
#include "speech/engines/openjtalk/OpenJTalkEngine.h"
#include "speech/engines/openjtalk/Wave.h"
#include "tests/support/audio/RecordingAudioOutput.h"
#include "ui/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// A sample above the level below which the engines' own trimming counts as silence.
constexpr int kAudible = kSilenceLevel;
constexpr auto kPatience = std::chrono::seconds(60);

void WaitUntil(const std::function<bool()>& done,
               Clock::time_point deadline = Clock::now() + kPatience) {
    QTimer wake;  // lets the loop look at the clock while no event comes
    wake.start(1);
    while (!done() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void Pause(std::chrono::milliseconds pause) {
    const Clock::time_point until = Clock::now() + pause;
    WaitUntil([&] { return Clock::now() >= until; }, until);
}

struct Figures {
    std::vector<double> values;
    void Add(double value) { values.push_back(value); }
    double Median() const { return At(50); }
    double P95() const { return At(95); }
    // The nearest-rank percentile.
    double At(int percent) const {
        if (values.empty()) return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t rank = (sorted.size() * percent + 99) / 100;
        return sorted[std::max<std::size_t>(rank, 1) - 1];
    }
};

// The naive reader: open_jtalk synthesises the whole text into a wave file, which is then read
// back for its first non-silent sample. Returns the time that took, and how far into the wave
// that sample lies.
struct PeerRun {
    double handedMs = 0;
    double leadingSilenceMs = 0;
};

PeerRun RunPeer(const QString& text, const QString& voice, const QString& folder) {
    const OpenJTalkConfig installed;
    const QString wave = folder + QStringLiteral("/peer.wav");
    QProcess peer;
    const Clock::time_point start = Clock::now();
    peer.start(installed.program, {QStringLiteral("-x"), installed.dictionary, QStringLiteral("-m"),
                                   voice, QStringLiteral("-ow"), wave});
    peer.write(text.toUtf8() + '\n');
    peer.closeWriteChannel();
    peer.waitForFinished(60000);
    QFile file(wave);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const Wave parsed = ParseWave(file.readAll());
    const std::size_t first = StartOfSound(parsed.samples);
    PeerRun run;
    run.handedMs = Milliseconds(Clock::now() - start).count();
    run.leadingSilenceMs = parsed.sampleRate ? 1000.0 * first / parsed.sampleRate : 0;
    return run;
}

class Game {
public:
    Game(TForm1& form, std::shared_ptr<AudioRecording> recording, std::chrono::milliseconds pause,
         QString peerVoice)
        : form_(form),
          recording_(std::move(recording)),
          pause_(pause),
          peerVoice_(std::move(peerVoice)) {}

    // Runs a command's handler and notes the time from its start to the first non-silent sample
    // handed to the output. Then lets the text be heard for a while, and runs the naive reader
    // on the text the command spoke.
    void Measure(const char* command, const std::function<void()>& handler,
                 const std::function<QString()>& spoken) {
        const std::size_t streams = recording_->streams.size();
        const Clock::time_point start = Clock::now();
        handler();
        handlerMs_[command].Add(Milliseconds(Clock::now() - start).count());
        const auto firstSound = [&]() -> std::optional<SteadyTime> {
            if (recording_->streams.size() <= streams) return std::nullopt;
            return recording_->Last()->FirstSoundTime(kAudible);
        };
        WaitUntil([&] { return firstSound().has_value(); });
        if (!firstSound()) {
            std::printf("  %s: no sound within %lld s\n", command,
                        static_cast<long long>(kPatience.count()));
            return;
        }
        ours_[command].Add(Milliseconds(*firstSound() - start).count());
        HearOut(*firstSound());
        const PeerRun peer = RunPeer(spoken(), peerVoice_, folder_.path());
        peer_[command].Add(peer.handedMs);
        peerSilence_[command].Add(peer.leadingSilenceMs);
    }

    // Lets the stream be heard to its end, or for the pause after its first sound.
    void HearOut(SteadyTime firstSound) {
        const RecordedStream& stream = *recording_->Last();
        const SteadyTime playedOut =
            stream.writes.front().time + std::chrono::duration_cast<SteadyTime::duration>(
                                             std::chrono::duration<double>(stream.Seconds()));
        const SteadyTime until = std::min(playedOut, firstSound + pause_);
        WaitUntil([&] { return Clock::now() >= until && (stream.finished || stream.stopped); },
                  std::max(until, Clock::now()) + kPatience);
        Pause(std::chrono::milliseconds(50));
    }

    // Stops a text a moment after its first sound; the time to the output's stop.
    void MeasureStop() {
        form_.ListBox2->SetItemIndex(0);
        const std::size_t streams = recording_->streams.size();
        form_.ListBox2DblClick(form_.ListBox2);
        WaitUntil([&] {
            return recording_->streams.size() > streams && recording_->Last()->FirstSoundTime();
        });
        Pause(std::chrono::milliseconds(300));
        const Clock::time_point start = Clock::now();
        form_.Button4Click(form_.Button4);
        if (recording_->Last()->stopped) {
            stop_.Add(Milliseconds(*recording_->Last()->stopped - start).count());
        }
        Pause(pause_);
    }

    // One round: Prepare, then Read, Once more, a double-click on an unread card never spoken,
    // and a stop.
    void Round(const std::function<void()>& chooseVoice) {
        Measure(
            "Prepare (announcement)", [&] { form_.Button1Click(form_.Button1); },
            [] { return ReadingCommands::kReadyAnnouncement; });
        chooseVoice();
        Pause(pause_ / 4);
        const auto lastCard = [&] { return form_.LastCard; };
        Measure(
            "Read", [&] { form_.Button2Click(form_.Button2); },
            [&] { return form_.LastCard + form_.LastCard; });
        Measure(
            "Once more", [&] { form_.Button3Click(form_.Button3); }, lastCard);
        const int position = NeverSpokenUnreadCard();
        form_.ListBox1->SetItemIndex(position);
        const QString card = form_.ListBox1->Items()->Get(position);
        spoken_.insert(card);
        Measure(
            "Double-click", [&] { form_.ListBox1DblClick(form_.ListBox1); }, [&] { return card; });
        MeasureStop();
    }

    void Print(const char* voice, bool withAnnouncement) {
        std::printf("%s\n", voice);
        std::printf("  %-24s %8s %8s %6s %8s   %8s %8s   %9s %7s\n", "click to first sound",
                    "median", "p95", "runs", "handler", "peer med", "peer p95", "ours/peer",
                    "peer's silence");
        for (const char* command :
             {"Read", "Once more", "Double-click", "Prepare (announcement)"}) {
            if (!withAnnouncement && command[0] == 'P') continue;
            const Figures& ours = ours_[command];
            const Figures& peer = peer_[command];
            std::printf("  %-24s %8.1f %8.1f %6zu %8.1f   %8.1f %8.1f   %9.4f %7.0f ms\n", command,
                        ours.Median(), ours.P95(), ours.values.size(), handlerMs_[command].Median(),
                        peer.Median(), peer.P95(),
                        peer.Median() > 0 ? ours.Median() / peer.Median() : 0.0,
                        peerSilence_[command].Median());
        }
        std::printf("  %-24s %8.3f %8.3f %6zu\n", "StopSpeaking to silence", stop_.Median(),
                    stop_.P95(), stop_.values.size());
        std::printf(
            "  (ms; handler: the median time spent in the handler, which may outlast the first "
            "sound; ours/peer: ratio of the medians; peer's silence: where the first non-silent "
            "sample lies in the peer's wave, heard after its figures)\n\n");
    }

private:
    int NeverSpokenUnreadCard() {
        const ItemList& unread = *form_.ListBox1->Items();
        for (int tries = 0; tries < 1000; ++tries) {
            const int position = QRandomGenerator::global()->bounded(unread.Count());
            if (!spoken_.contains(unread.Get(position)) && unread.Get(position) != form_.LastCard) {
                return position;
            }
        }
        return 0;
    }

    TForm1& form_;
    std::shared_ptr<AudioRecording> recording_;
    std::chrono::milliseconds pause_;
    QString peerVoice_;
    QTemporaryDir folder_;
    std::map<std::string, Figures> ours_, handlerMs_, peer_, peerSilence_;
    Figures stop_;
    QSet<QString> spoken_;
};

int EspeakJapaneseMode(TForm1& form) {
    for (int i = 1; i < form.ComboBox1->Items()->Count(); ++i) {
        const QString name = form.ComboBox1->Items()->Get(i);
        if (name.startsWith(QStringLiteral("eSpeak NG")) &&
            name.contains(QStringLiteral("日本語"))) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const auto pause = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 1500);

    const QList<Voice> voices = OpenJTalkEngine().Voices();
    if (voices.isEmpty()) {
        std::fprintf(stderr, "no Open JTalk voice installed\n");
        return 1;
    }
    const auto recording = std::make_shared<AudioRecording>();
    TextToSpeechControlConfig config;
    config.audioOutput = [recording] {
        return std::make_unique<RecordingAudioOutput>(recording,
                                                      RecordingAudioOutput::Pace::RealTime);
    };
    RegisterTextToSpeechControl(config);
    QDir::setCurrent(QStringLiteral(KOEFUDA_EXAMPLES_DIR));
    TForm1 form;
    form.show();
    Pause(std::chrono::seconds(1));  // the player looks at the window before the first click

    std::printf(
        "Reader window, real speech control, the sample deck; %d rounds per voice, "
        "the next click %lld ms after the first sound or when heard\n\n",
        runs, static_cast<long long>(pause.count()));
    {
        Game game(form, recording, pause, voices.first().id);
        for (int run = 0; run < runs; ++run) game.Round([] {});
        game.Print("Open JTalk, default voice (mode 0)", true);
    }
    const int espeak = EspeakJapaneseMode(form);
    if (espeak > 0) {
        Game game(form, recording, pause, voices.first().id);
        for (int run = 0; run < runs; ++run) {
            game.Round([&] {
                form.ComboBox1->SetItemIndex(espeak);
                form.ComboBox1Change(form.ComboBox1);
            });
        }
        game.Print("eSpeak NG, Japanese (chosen after each Prepare, which selects mode 0)", false);
    }
    std::printf("Prepare always speaks its announcement in mode 0, so it is measured once.\n");
    return 0;
}
