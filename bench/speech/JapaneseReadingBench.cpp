// The Japanese reading front-end: what it costs per card, in the click path of a text that was
// not prepared ahead, and how well Open JTalk then reads the hundred poems as people type them.
//
// Cost: the time SpokenJapanese (Open JTalk's text) and SpokenJapaneseInKana (eSpeak NG's) take
// per card, for the poems whole and as Read doubles them, and for a deck of modern sentences,
// after the dictionary has been loaded once (its loading is timed on its own).
//
// Accuracy (unless --cost-only): Open JTalk's phonemes, from its trace, against those of the
// traditional kana readings, for the text as typed ("before") and as the front-end gives it
// ("after"): the poems read exactly, of 100, whole, as their first three phrases, as their last
// two, and as Read's doubled text; and the phoneme error rate, edits per phoneme of the reading.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "speech/japanese/JapaneseReading.h"
#include "tests/support/japanese/SpokenPhonemes.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
constexpr int kRounds = 20;

void PrintCost(const char* what, const QStringList& cards, QString (*front)(const QString&)) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        for (const QString& card : cards) {
            const Clock::time_point start = Clock::now();
            const QString spoken = front(card);
            times.push_back(Milliseconds(Clock::now() - start).count());
            if (spoken.isNull() && !card.isEmpty()) std::puts("(no text)");
        }
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) { return times[std::size_t(share * (times.size() - 1))]; };
    std::printf("%-44s %8.3f %8.3f %8.3f\n", what, at(0.5), at(0.95), times.back());
}

QString FirstThree(const QString& poem) {
    return poem.section(u' ', 0, 2);
}
QString LastTwo(const QString& poem) {
    return poem.section(u' ', 3);
}

void PrintAccuracy(const QStringList& poems, const QStringList& deck) {
    SpokenPhonemes spoken;
    if (!spoken.IsAvailable()) {
        std::puts("Open JTalk with a voice is not installed: no accuracy figures");
        return;
    }
    const struct {
        const char* name;
        QString (*part)(const QString&);
        bool twice;
    } variants[] = {{"whole", [](const QString& p) { return p; }, false},
                    {"first three phrases", FirstThree, false},
                    {"last two phrases", LastTwo, false},
                    {"read twice", [](const QString& p) { return p; }, true}};
    std::printf("\n%-22s %18s %18s\n", "poems read exactly", "before", "after");
    int edits[2] = {0, 0};
    int phonemes = 0;
    for (const auto& variant : variants) {
        QStringList texts;
        for (const QString& poem : poems) {
            const QString part = variant.part(poem);
            texts.append(variant.twice ? part + part : part);
        }
        int exact[2] = {0, 0};
        for (const bool after : {false, true}) {
            spoken.Prepare(texts, !after);
            for (qsizetype i = 0; i < texts.size(); ++i) {
                const QString reading = variant.part(deck[i]);
                const Phonemes wanted =
                    Normalised(KanaPhonemes(variant.twice ? reading + reading : reading));
                const int distance = EditDistance(Normalised(spoken.Of(texts[i], !after)), wanted);
                exact[after] += distance == 0 ? 1 : 0;
                if (!variant.twice) {
                    edits[after] += distance;
                    phonemes += after ? 0 : int(wanted.size());
                }
            }
        }
        std::printf("%-22s %14d/100 %14d/100\n", variant.name, exact[0], exact[1]);
    }
    std::printf("%-22s %17.2f%% %17.2f%%\n", "phoneme error rate", 100.0 * edits[0] / phonemes,
                100.0 * edits[1] / phonemes);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const bool costOnly = application.arguments().contains(QStringLiteral("--cost-only"));
    const QStringList poems = FixtureLines(QStringLiteral("hyakunin-isshu.txt"));
    const QStringList modern = FixtureLines(QStringLiteral("modern-deck.txt"));
    QStringList doubled;
    for (const QString& poem : poems) doubled.append(poem + poem);

    const Clock::time_point start = Clock::now();
    SpokenJapanese(QStringLiteral("秋の田の"));
    std::printf("dictionary loaded and first text read in %.1f ms\n\n",
                Milliseconds(Clock::now() - start).count());

    std::printf("%-44s %8s %8s %8s\n", "front-end cost per card (ms)", "median", "p95", "max");
    PrintCost("Open JTalk: poems typed in kanji and kana", poems, SpokenJapanese);
    PrintCost("Open JTalk: poems as Read doubles them", doubled, SpokenJapanese);
    PrintCost("Open JTalk: modern sentences", modern, SpokenJapanese);
    PrintCost("eSpeak NG: poems as Read doubles them", doubled, SpokenJapaneseInKana);
    PrintCost("eSpeak NG: modern sentences", modern, SpokenJapaneseInKana);

    // A line of the first poems of the deck, then a word that is no poem: every way of cutting
    // the poems apart is a dead end, which the matcher must try once each, not once per path.
    std::printf("\n%-44s %8s\n", "a line of N poems and a word (ms)", "time");
    for (const int count : {10, 14, 20, 40}) {
        const QString line = poems.mid(0, count).join(QString()) + QStringLiteral("テスト");
        const Clock::time_point began = Clock::now();
        SpokenJapanese(line);
        std::printf("  %-42d %8.1f\n", count, Milliseconds(Clock::now() - began).count());
    }

    if (!costOnly) PrintAccuracy(poems, SampleDeck());
    return 0;
}
