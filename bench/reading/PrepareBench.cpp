// Prepare on generated decks of 100 to 1,000,000 cards: how long the click takes, how much
// memory it needs at its peak, and how the lists then answer (a repaint, a scroll to the end, a
// Read). Each deck size runs in a child process of its own, so that its peak memory (VmHWM) is
// its own; the program's base is the child's peak before the click, with the reader window shown
// (Qt's offscreen platform) and the real speech control created.
//
//   prepare_bench [LARGEST]     (default 1000000)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/ClassFactory.h"
#include "speech/control/TextToSpeechControl.h"
#include "tests/support/audio/RecordingAudioOutput.h"
#include "ui/Unit1.h"

namespace {

// Kilobytes, from /proc/self/status.
qint64 StatusKilobytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

double MillisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The child: one Prepare on the karuta.txt of the current directory. Prints one line:
// cards base_kB peak_kB prepare_ms repaint_ms scroll_ms read_ms read_shown_ms (medians)
int MeasureOneDeck(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TextToSpeechControlConfig config;
    config.audioOutput = [] {
        return std::make_unique<RecordingAudioOutput>(std::make_shared<AudioRecording>());
    };
    RegisterTextToSpeechControl(config);
    TForm1 form;
    form.show();
    QApplication::processEvents();
    form.repaint();
    const qint64 base = StatusKilobytes("VmHWM:");

    const double prepare = MillisecondsOf([&] { form.Button1Click(form.Button1); });
    const double repaint = MillisecondsOf([&] { form.repaint(); });
    const qint64 peak = StatusKilobytes("VmHWM:");
    const double scroll = MillisecondsOf([&] {
        form.ListBox1->scrollToBottom();
        form.ListBox1->repaint();
    });
    // A Read, and a Read until both lists have been laid out and painted again.
    std::vector<double> reads, readsShown;
    for (int i = 0; i < 21 && form.ListBox1->Items()->Count() > 0; ++i) {
        reads.push_back(MillisecondsOf([&] { form.Button2Click(form.Button2); }));
        form.Button4Click(form.Button4);
        readsShown.push_back(MillisecondsOf([&] {
            form.Button2Click(form.Button2);
            QApplication::processEvents();
            form.repaint();
        }));
        form.Button4Click(form.Button4);
    }
    std::sort(reads.begin(), reads.end());
    std::sort(readsShown.begin(), readsShown.end());
    const auto median = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::printf("%d %lld %lld %.3f %.3f %.3f %.3f %.3f\n",
                form.ListBox1->Items()->Count() + form.ListBox2->Items()->Count(), base, peak,
                prepare, repaint, scroll, median(reads), median(readsShown));
    form.Button4Click(form.Button4);
    return 0;
}

// A card file of count lines, each made by line(i), ending in CR LF.
QByteArray Deck(int count, const std::function<QByteArray(int)>& line) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) bytes += line(i) + "\r\n";
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--one-deck") == 0) return MeasureOneDeck(argc, argv);
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(1, atoi(argv[1])) : 1000000;

    QFile sample(QStringLiteral(KOEFUDA_EXAMPLES_DIR "/karuta.txt"));
    if (!sample.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the sample deck\n");
        return 1;
    }
    const QList<QByteArray> poems = sample.readAll().split('\n');
    const struct {
        const char* name;
        std::function<QByteArray(int)> line;
    } kinds[] = {
        {"short ASCII lines (\"card 123\")",
         [](int i) { return QByteArray("card ") + QByteArray::number(i); }},
        {"poems of the sample deck (Shift-JIS)",
         [&poems](int i) { return poems.at(i % 100).trimmed(); }},
    };

    for (const auto& kind : kinds) {
        std::printf("Prepare, %s; a child process per deck\n", kind.name);
        std::printf("  %9s %9s %10s %9s %10s %9s %9s %9s %8s %8s\n", "cards", "file MB",
                    "prepare ms", "us/card", "peak MB", "peak/file", "repaint", "to end", "Read ms",
                    "shown");
        for (int count = 100; count <= largest; count *= 10) {
            if (count == 1000) continue;
            QTemporaryDir folder;
            const QByteArray deck = Deck(count, kind.line);
            QFile file(folder.filePath(QStringLiteral("karuta.txt")));
            if (!file.open(QIODevice::WriteOnly) || file.write(deck) != deck.size()) return 1;
            file.close();

            QProcess child;
            child.setWorkingDirectory(folder.path());
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one-deck")});
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                std::printf("  %9d the child failed\n", count);
                continue;
            }
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 8) continue;
            const double fileMb = deck.size() / 1e6;
            const double peakMb = (f[2].toLongLong() - f[1].toLongLong()) / 1024.0 * 1.024;
            const double prepareMs = f[3].toDouble();
            std::printf("  %9d %9.2f %10.1f %9.3f %10.1f %9.2f %9.1f %9.1f %8.3f %8.3f\n",
                        f[0].toInt(), fileMb, prepareMs, prepareMs * 1000 / count, peakMb,
                        peakMb / fileMb, f[4].toDouble(), f[5].toDouble(), f[6].toDouble(),
                        f[7].toDouble());
        }
        std::printf(
            "  (repaint, to end: the window painted after Prepare, the unread list scrolled to its "
            "end and painted; Read: the handler, and until both lists are painted again; all "
            "ms, medians of 21 Reads)\n");
        std::printf(
            "  (peak MB: the child's peak memory above its base of a shown window with "
            "the speech control)\n\n");
    }
    return 0;
}
