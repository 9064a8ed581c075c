// Click to first sound where the player hears it: the reader window on the sample deck, with the
// real speech control and sound output, clicked through Qt's event system, recorded at the sink
// of a private sound server (run under scripts/with-sound-server.sh). For Prepare's announcement,
// Read (its audio prepared ahead), Once more, and a double-click on an unread card never spoken
// before (a click on its row, the double-click a moment later), from the click to the arrival at
// the sink's monitor of the first sample louder than the engines' silence level. The double-click
// once more while the cards expected next are still being prepared: Read starts their
// preparation, and is stopped as soon as it is heard. Each text is
// stopped a while after its first sound with the stop button, which gives Stop: the click to the
// arrival of the last sound.
//
// In the same run, on the same server:
// - the floor: a ready wave, starting with its sound, played by paplay: the start of paplay to
//   its first sound; and paplay killed to its last sound;
// - the naive peer: open_jtalk synthesising the same text into a wave file, then paplay playing
//   it: the start of open_jtalk to the first sound.
//
// At each Stop, the cut as the sink plays it: the largest step between two samples in the last
// millisecond of sound, against the largest step anywhere in the speech heard before it. A cut
// mid-waveform shows as a step far beyond the speech's own; a fade to silence as one below it.
//
// Arrival times are those of the pieces the sink's recorder reads, so every figure, the floor's
// too, includes the monitor's delivery (its latency is 10 ms).
//
//   scripts/with-sound-server.sh pulseaudio|pipewire reading_latency_bench [RUNS [PAUSE_MS]]
//   (default 30 runs; PAUSE_MS, default 120: between the clicks of the double-click)
#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "bench/reading/ReaderAtTheSink.h"
#include "speech/engines/openjtalk/OpenJTalkEngine.h"
#include "tests/support/audio/Listening.h"
#include "ui/Unit1.h"

namespace {

// How long a text is heard before the stop button is clicked.
constexpr auto kHeard = std::chrono::milliseconds(300);

const char* const kPrepare = "Prepare (announcement)";
const char* const kRead = "Read (prepared ahead)";
const char* const kOnceMore = "Once more";
const char* const kDoubleClick = "Double-click, unread card";
const char* const kDoubleClickWhilePreparing = "Double-click, while preparing";

QByteArray WaveFile(int sampleRate, std::span<const std::int16_t> samples) {
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const auto bytes = static_cast<quint32>(samples.size() * 2);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (const std::int16_t sample : samples) out << qint16(sample);
    return file;
}

// The wave open_jtalk wrote; none when there is no such file.
Wave ReadWave(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? ParseWave(in.readAll()) : Wave{};
}

class LatencyRun {
public:
    LatencyRun(ReaderAtTheSink& reader, QString voice, std::chrono::milliseconds doubleClickPause)
        : reader_(reader),
          form_(reader.Form()),
          sink_(reader.Sink()),
          voice_(std::move(voice)),
          doubleClickPause_(doubleClickPause) {}

    // The floor's wave: the announcement as Open JTalk says it, from its first sound on.
    bool MakeReadyWave() {
        const QString synthesised = folder_.filePath(QStringLiteral("card.wav"));
        if (!Synthesise(ReadingCommands::kReadyAnnouncement, synthesised)) return false;
        const Wave wave = ReadWave(synthesised);
        const std::span<const std::int16_t> all(wave.samples);
        const std::size_t first = StartOfSound(all);
        if (first == all.size()) return false;
        QFile out(readyWave_);
        return out.open(QIODevice::WriteOnly) &&
               out.write(WaveFile(wave.sampleRate, all.subspan(first))) > 0;
    }

    // Prepare, Read, Once more and a double-click on an unread card, each beside the peer
    // saying the same text; and the floor.
    void Round() {
        MeasureFloor();
        Measure(
            kPrepare, [&] { return reader_.Click(form_.Button1); },
            [] { return ReadingCommands::kReadyAnnouncement; });
        Measure(
            kRead, [&] { return reader_.Click(form_.Button2); },
            [&] { return form_.LastCard + form_.LastCard; });
        Measure(
            kOnceMore, [&] { return reader_.Click(form_.Button3); },
            [&] { return form_.LastCard; });
        MeasureDoubleClick(kDoubleClick, [] {});
        MeasureDoubleClick(kDoubleClickWhilePreparing, [&] {
            const qsizetype position = sink_.Position();
            reader_.Click(form_.Button2);
            sink_.WaitForSound(position, kAudible);
            reader_.Click(form_.Button4);
            sink_.WaitForQuiet(kAudible, std::chrono::milliseconds(100));
        });
    }

    void Print() const {
        const Figures& floor = floor_;
        std::printf("%-36s %7s %7s %5s   %-13s %9s    %-15s %-13s  %s\n", "", "median", "p95",
                    "runs", "ours/floor", "p95 over", "peer", "ours/peer", "underflows");
        std::printf("%-36s %7s %7s %5s   %6s %6s %9s   %7s %7s %6s %6s\n", "(ms)", "", "", "",
                    "median", "p95", "floor p95", "median", "p95", "median", "p95");
        std::printf("%-36s %7.1f %7.1f %5zu\n", "floor: paplay of a ready wave", floor.Median(),
                    floor.P95(), floor.Runs());
        for (const char* command :
             {kRead, kOnceMore, kDoubleClick, kDoubleClickWhilePreparing, kPrepare}) {
            const Figures& ours = Of(ours_, command);
            const Figures& peer = Of(peer_, command);
            const auto underflows = underflows_.find(command);
            std::printf(
                "%-36s %7.1f %7.1f %5zu   %6.2f %6.2f %+9.1f   %7.1f %7.1f %6.3f %6.3f  %5d\n",
                command, ours.Median(), ours.P95(), ours.Runs(),
                Ratio(ours.Median(), floor.Median()), Ratio(ours.P95(), floor.P95()),
                ours.P95() - floor.P95(), peer.Median(), peer.P95(),
                Ratio(ours.Median(), peer.Median()), Ratio(ours.P95(), peer.P95()),
                underflows == underflows_.end() ? 0 : underflows->second);
        }
        for (const char* command : {kDoubleClick, kDoubleClickWhilePreparing}) {
            std::printf("(each %s, in order:", command);
            for (const double value : Of(ours_, command).values) std::printf(" %.0f", value);
            std::printf(" ms)\n");
        }
        std::printf(
            "(the peer's parts, all commands: open_jtalk %.1f ms median, then paplay to its first "
            "sound %.1f ms median, of which its wave's leading silence is %.1f ms median)\n",
            peerSynthesis_.Median(), peerPlay_.Median(), peerSilence_.Median());
        std::printf("\n%-36s %7s %7s %5s\n", "click on Stop to the last sound", "median", "p95",
                    "runs");
        const auto printStop = [](const char* what, const StopFigures& figures) {
            std::printf("%-36s %7.1f %7.1f %5zu   played: %5.1f %5.1f\n", what,
                        figures.arrived.Median(), figures.arrived.P95(), figures.arrived.Runs(),
                        figures.played.Median(), figures.played.P95());
        };
        printStop("Stop (after each of the above)", stop_);
        printStop("floor: paplay killed", floorStop_);
        std::printf(
            "(the last sound's arrival in the recorder's pieces of about 10 ms; played: that "
            "arrival less the samples after it in its piece, median and p95)\n");
        std::printf("\n%-36s %7s %7s %5s\n", "the cut at Stop (sample steps)", "median", "p95",
                    "runs");
        std::printf("%-36s %7.0f %7.0f %5zu\n", "step in the last ms of sound", cut_.Median(),
                    cut_.P95(), cut_.Runs());
        std::printf("%-36s %7.0f %7.0f %5zu\n", "the speech's own largest step", ownStep_.Median(),
                    ownStep_.P95(), ownStep_.Runs());
    }

private:
    static const Figures& Of(const std::map<std::string, Figures>& figures, const char* command) {
        static const Figures none;
        const auto found = figures.find(command);
        return found == figures.end() ? none : found->second;
    }

    static double Ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

    // A double-click on an unread card never spoken, after what comes before it.
    void MeasureDoubleClick(const char* command, const std::function<void()>& before) {
        QString card;
        Measure(
            command,
            [&] {
                // Chosen once what comes before has drawn its card.
                const int row = NeverSpokenUnreadCard();
                card = form_.ListBox1->Items()->Get(row);
                spoken_.insert(card);
                return reader_.ClickThenDoubleClick(form_.ListBox1, row, doubleClickPause_);
            },
            [&] { return card; }, before);
    }

    // The command from its click to its first sound; then, once it has been heard for a while,
    // the stop button from its click to the last sound; then the peer. What comes before the
    // command is done once the reader has settled.
    void Measure(
        const char* command, const std::function<Clock::time_point()>& click,
        const std::function<QString()>& spoken, const std::function<void()>& before = [] {}) {
        reader_.WaitUntilSettled();
        before();
        const int underflowsBefore = reader_.Underflows();
        const qsizetype position = sink_.Position();
        const Clock::time_point clicked = click();
        const std::optional<SinkRecorder::Time> first = sink_.WaitForSound(position, kAudible);
        if (!first) {
            std::printf("  %s: nothing heard\n", command);
            return;
        }
        ours_[command].Add(MillisecondsBetween(clicked, *first));
        WaitWhileHeard(*first);
        const Clock::time_point stopped = reader_.Click(form_.Button4);
        sink_.WaitForQuiet(kAudible, std::chrono::milliseconds(300));
        AddLastSound(stop_, stopped, position);
        AddCut(sink_.SamplesSince(position));
        underflows_[command] += reader_.Underflows() - underflowsBefore;

        const QString text = spoken();
        const QString wave = folder_.filePath(QStringLiteral("peer.wav"));
        const qsizetype peerPosition = sink_.Position();
        const Clock::time_point started = Clock::now();
        if (!Synthesise(text, wave)) {
            std::printf("  the peer could not synthesise %s\n", qPrintable(text));
            return;
        }
        const Clock::time_point synthesised = Clock::now();
        if (const std::optional<double> heard = Play(wave, started, peerPosition).first) {
            peer_[command].Add(*heard);
            peerSynthesis_.Add(MillisecondsBetween(started, synthesised));
            peerPlay_.Add(*heard - peerSynthesis_.values.back());
            peerSilence_.Add(LeadingSilence(wave));
        }
    }

    void MeasureFloor() {
        reader_.WaitUntilSettled();
        const qsizetype position = sink_.Position();
        const auto [heard, killed] = Play(readyWave_, Clock::now(), position);
        if (heard) floor_.Add(*heard);
        if (killed) AddLastSound(floorStop_, *killed, position);
    }

    void AddCut(const std::vector<std::int16_t>& samples) {
        if (const std::optional<SoundEnd> end = EndOf(samples, SinkMonitor::kSampleRate)) {
            cut_.Add(end->endStep);
            ownStep_.Add(end->ownStep);
        }
    }

    struct StopFigures {
        Figures arrived, played;
    };

    // From a stop to the last sound since position, as it arrived and as it was played; 0 when
    // none came after the stop.
    void AddLastSound(StopFigures& figures, Clock::time_point stopped, qsizetype position) const {
        figures.arrived.Add(std::max(
            0.0, MillisecondsBetween(stopped, *sink_.LastLoudArrival(position, kAudible))));
        figures.played.Add(
            std::max(0.0, MillisecondsBetween(stopped, *sink_.LastLoudPlayed(position, kAudible))));
    }

    // Lets the sound be heard for a while after its first sound, and returns as the next loud
    // piece arrives, so that what follows never falls in a pause of the speech.
    void WaitWhileHeard(SinkRecorder::Time firstSound) {
        WaitUntil([&] { return Clock::now() >= firstSound + kHeard; });
        sink_.WaitForSound(sink_.Position(), kAudible);
    }

    // Starts paplay on the wave and waits for its first sound, which it returns in ms from
    // started; then lets it be heard a while and kills it, and returns when it did, once its
    // last sound has been heard.
    std::pair<std::optional<double>, std::optional<Clock::time_point>> Play(
        const QString& wave, Clock::time_point started, qsizetype position) {
        QProcess player;
        player.start(QStringLiteral("paplay"), {wave});
        const std::optional<SinkRecorder::Time> first = sink_.WaitForSound(position, kAudible);
        if (!first) {
            std::printf("  paplay: nothing heard\n");
            return {};
        }
        WaitWhileHeard(*first);
        const Clock::time_point killed = Clock::now();
        player.kill();
        player.waitForFinished();
        sink_.WaitForQuiet(kAudible, std::chrono::milliseconds(300));
        return {MillisecondsBetween(started, *first), killed};
    }

    // How long the wave lies silent before its first sound.
    static double LeadingSilence(const QString& file) {
        const Wave wave = ReadWave(file);
        return wave.sampleRate ? 1000.0 * double(StartOfSound(wave.samples)) / wave.sampleRate : 0;
    }

    // open_jtalk writes the whole wave for the text into the file.
    bool Synthesise(const QString& text, const QString& file) {
        const OpenJTalkConfig installed;
        QProcess synthesiser;
        synthesiser.start(installed.program,
                          {QStringLiteral("-x"), installed.dictionary, QStringLiteral("-m"), voice_,
                           QStringLiteral("-ow"), file});
        synthesiser.write(text.toUtf8() + '\n');
        synthesiser.closeWriteChannel();
        return synthesiser.waitForFinished(60000) && synthesiser.exitCode() == 0;
    }

    int NeverSpokenUnreadCard() {
        const ItemList& unread = *form_.ListBox1->Items();
        for (int tries = 0; tries < 1000; ++tries) {
            const int row = QRandomGenerator::global()->bounded(unread.Count());
            if (!spoken_.contains(unread.Get(row)) && unread.Get(row) != form_.LastCard) return row;
        }
        return 0;
    }

    ReaderAtTheSink& reader_;
    TForm1& form_;
    SinkRecorder& sink_;
    const QString voice_;
    const std::chrono::milliseconds doubleClickPause_;
    QTemporaryDir folder_;
    const QString readyWave_ = folder_.filePath(QStringLiteral("ready.wav"));
    std::map<std::string, Figures> ours_, peer_;
    Figures floor_, cut_, ownStep_;
    StopFigures stop_, floorStop_;
    std::map<std::string, int> underflows_;           // from each command's click to its stop
    Figures peerSynthesis_, peerPlay_, peerSilence_;  // the parts of the peer's time
    QSet<QString> spoken_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const auto doubleClickPause = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 120);

    const std::unique_ptr<ReaderAtTheSink> reader = ReaderAtTheSink::Open(argv[0]);
    if (!reader) return 2;
    const QList<Voice> voices = OpenJTalkEngine().Voices();
    if (voices.isEmpty()) {
        std::fprintf(stderr, "no Open JTalk voice installed\n");
        return 1;
    }
    {
        // The first streams of a new server take a while to be heard.
        LatencyRun warmUp(*reader, voices.first().id, doubleClickPause);
        if (!warmUp.MakeReadyWave()) {
            std::fprintf(stderr, "cannot make the floor's wave with open_jtalk\n");
            return 1;
        }
        warmUp.Round();
    }
    LatencyRun run(*reader, voices.first().id, doubleClickPause);
    run.MakeReadyWave();
    const int underflowsBefore = reader->Underflows();
    for (int round = 0; round < runs; ++round) run.Round();

    std::printf(
        "Click to first sound at the sink, %s; the reader window on the sample deck, Open JTalk's "
        "default voice (mode 0); %d runs after one to warm up; the double-click's clicks %lld ms "
        "apart.\n"
        "First sound: the arrival at the sink's monitor of the first sample louder than %d, the "
        "engines' silence level (the monitor is digital silence while nothing plays). Every "
        "figure includes the monitor's delivery, the floor's too.\n\n",
        qPrintable(reader->ServerKind()), runs, static_cast<long long>(doubleClickPause.count()),
        kAudible);
    run.Print();
    std::printf("\nUnderflows the server reported while the texts played: %d\n",
                reader->Underflows() - underflowsBefore);
    return 0;
}
