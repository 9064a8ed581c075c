// Whether a text reaches the player whole, measured at the sink of a private sound server (run
// under scripts/with-sound-server.sh): the reader window on the sample deck, with the real
// speech control and sound output, clicked through Qt's event system.
// - One card played again and again with Once more, each play left to finish: how long each
//   lasted at the sink, from its first to its last sample louder than the engines' silence
//   level, against the first play.
// - The same card with the window's thread blocked for half a second while it is heard, against
//   plays left alone: how long it lasted, and its longest quiet stretch.
// And the underflows the server reported meanwhile; then the wake-ups of the speech threads over
// ten idle seconds.
//
//   scripts/with-sound-server.sh pulseaudio|pipewire reading_integrity_bench [PLAYS [BLOCKED]]
//   (default 50 plays in a row, 5 blocked plays each beside one left alone)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "bench/reading/ReaderAtTheSink.h"
#include "ui/Unit1.h"

namespace {

constexpr auto kBlock = std::chrono::milliseconds(500);
constexpr auto kIdle = std::chrono::seconds(10);
// How long a text is heard before the window's thread is blocked.
constexpr auto kBeforeBlock = std::chrono::milliseconds(300);

struct Play {
    double spanMs = 0;
    double longestQuietMs = 0;
};

// Once more, heard to its end; whileHeard runs on the window's thread once its sound arrives.
std::optional<Play> PlayOnceMore(ReaderAtTheSink& reader,
                                 const std::function<void()>& whileHeard = {}) {
    SinkRecorder& sink = reader.Sink();
    reader.WaitUntilSettled();
    const qsizetype position = sink.Position();
    const int done = reader.SpeakingDoneCount();
    reader.Click(reader.Form().Button3);
    const std::optional<SinkRecorder::Time> first = sink.WaitForSound(position, kAudible);
    if (!first) return std::nullopt;
    if (whileHeard) {
        WaitUntil([&] { return Clock::now() >= *first + kBeforeBlock; });
        whileHeard();
    }
    WaitUntil([&] { return reader.SpeakingDoneCount() > done; });
    sink.WaitForQuiet(kAudible, std::chrono::milliseconds(500));
    return Play{SinkRecorder::Milliseconds(sink.LoudSpan(position, kAudible)),
                SinkRecorder::Milliseconds(sink.LongestQuietRun(position, kAudible))};
}

void PlayedAgainAndAgain(ReaderAtTheSink& reader, int plays) {
    const int underflowsBefore = reader.Underflows();
    std::vector<double> spans;
    for (int play = 0; play < plays; ++play) {
        if (const std::optional<Play> played = PlayOnceMore(reader)) {
            spans.push_back(played->spanMs);
        } else {
            std::printf("  play %d: nothing heard\n", play + 1);
        }
    }
    if (spans.empty()) return;
    const auto [shortest, longest] = std::minmax_element(spans.begin(), spans.end());
    double deviation = 0;
    for (const double span : spans) deviation = std::max(deviation, std::abs(span - spans[0]));
    std::printf("Once more %d times in a row, each heard to its end (%zu heard)\n", plays,
                spans.size());
    std::printf(
        "  first %.1f ms, shortest %.1f ms, longest %.1f ms; largest deviation from the "
        "first %.1f ms (%.2f%%)\n",
        spans[0], *shortest, *longest, deviation, 100 * deviation / spans[0]);
    std::printf("  every play: ");
    for (const double span : spans) std::printf("%.0f ", span);
    std::printf("ms\n  underflows the server reported: %d\n\n",
                reader.Underflows() - underflowsBefore);
}

void BlockedWhileHeard(ReaderAtTheSink& reader, int runs) {
    const int underflowsBefore = reader.Underflows();
    Figures spanAlone, quietAlone, spanBlocked, quietBlocked, spanDifference;
    for (int run = 0; run < runs; ++run) {
        const std::optional<Play> alone = PlayOnceMore(reader);
        const std::optional<Play> blocked =
            PlayOnceMore(reader, [] { std::this_thread::sleep_for(kBlock); });
        if (!alone || !blocked) {
            std::printf("  run %d: nothing heard\n", run + 1);
            continue;
        }
        spanAlone.Add(alone->spanMs);
        quietAlone.Add(alone->longestQuietMs);
        spanBlocked.Add(blocked->spanMs);
        quietBlocked.Add(blocked->longestQuietMs);
        spanDifference.Add(std::abs(blocked->spanMs - alone->spanMs));
    }
    std::printf(
        "The window's thread blocked for %lld ms, %lld ms after the first sound, against "
        "a play left alone just before (%zu pairs)\n",
        static_cast<long long>(kBlock.count()), static_cast<long long>(kBeforeBlock.count()),
        spanDifference.Runs());
    std::printf("  %-28s %10s %10s\n", "(ms)", "median", "max");
    std::printf("  %-28s %10.1f %10.1f\n", "span, left alone", spanAlone.Median(), spanAlone.Max());
    std::printf("  %-28s %10.1f %10.1f\n", "span, blocked", spanBlocked.Median(),
                spanBlocked.Max());
    std::printf("  %-28s %10.1f %10.1f\n", "|blocked - alone| span", spanDifference.Median(),
                spanDifference.Max());
    std::printf("  %-28s %10.1f %10.1f\n", "longest quiet, left alone", quietAlone.Median(),
                quietAlone.Max());
    std::printf("  %-28s %10.1f %10.1f\n", "longest quiet, blocked", quietBlocked.Median(),
                quietBlocked.Max());
    std::printf("  underflows the server reported: %d\n", reader.Underflows() - underflowsBefore);
}

// Context switches of each thread of this process, by thread id.
std::map<QString, std::pair<QString, long long>> ContextSwitches() {
    std::map<QString, std::pair<QString, long long>> threads;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + u'/' + task + QStringLiteral("/comm"));
        QFile status(tasks + u'/' + task + QStringLiteral("/status"));
        if (!name.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) continue;
        long long switches = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                switches += line.split(':').last().trimmed().toLongLong();
        }
        threads[task] = {QString::fromLocal8Bit(name.readAll().trimmed()), switches};
    }
    return threads;
}

// The threads of the window and of the recorder are busy here, so the others are counted: the
// speech control's and the sound output's, which the program runs too.
void IdleAfterSpeech(ReaderAtTheSink& reader) {
    reader.WaitUntilSettled();
    Pause(std::chrono::seconds(2));
    const auto before = ContextSwitches();
    Pause(kIdle);
    const auto after = ContextSwitches();
    const QString window = QString::number(QCoreApplication::applicationPid());
    std::printf(
        "\nIdle for %lld s after speech, the streams kept ready: context switches of the "
        "speech threads\n",
        static_cast<long long>(kIdle.count()));
    long long total = 0;
    for (const auto& [task, thread] : after) {
        if (task == window || thread.first == QStringLiteral("sink-recorder")) continue;
        const auto was = before.find(task);
        const long long switches = thread.second - (was == before.end() ? 0 : was->second.second);
        total += switches;
        std::printf("  %-16s %lld\n", qPrintable(thread.first), switches);
    }
    std::printf("  %-16s %lld\n", "all of them", total);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int blocked = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    const std::unique_ptr<ReaderAtTheSink> reader = ReaderAtTheSink::Open(argv[0]);
    if (!reader) return 2;
    TForm1& form = reader->Form();
    // A deck and a card drawn, stopped at once; then one play to warm the server up.
    reader->Click(form.Button1);
    reader->WaitUntilSettled();
    const qsizetype position = reader->Sink().Position();
    reader->Click(form.Button2);
    reader->Sink().WaitForSound(position, kAudible);
    reader->Click(form.Button4);
    if (!PlayOnceMore(*reader)) {
        std::fprintf(stderr, "nothing heard at the sink\n");
        return 1;
    }

    std::printf(
        "At the sink of %s: the card \"%s\", Open JTalk's default voice (mode 0); a play "
        "lasts from its first to its last sample louder than %d, the engines' silence "
        "level\n\n",
        qPrintable(reader->ServerKind()), qPrintable(form.LastCard), kAudible);
    PlayedAgainAndAgain(*reader, plays);
    BlockedWhileHeard(*reader, blocked);
    IdleAfterSpeech(*reader);
    return 0;
}
