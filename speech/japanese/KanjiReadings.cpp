#include "speech/japanese/KanjiReadings.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <vector>

#include "speech/japanese/Kana.h"
#include "speech/japanese/Morphemes.h"

namespace {

// For each kanji, its readings as matching keys, each once.
const QHash<QString, QStringList>& Readings() {
    static const QHash<QString, QStringList> readings = [] {
        QFile file(QStringLiteral(":/speech/japanese/KanjiReadings.tsv"));
        if (!file.open(QIODevice::ReadOnly)) qFatal("the kanji readings are not in the program");
        QHash<QString, QStringList> read;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const qsizetype tab = line.indexOf(u'\t');
            if (tab <= 0) continue;
            QStringList keys;
            for (const QString& reading : line.mid(tab + 1).split(u' ', Qt::SkipEmptyParts)) {
                const QString key = MatchingKey(reading);
                if (!key.isEmpty() && !keys.contains(key)) keys.append(key);
            }
            read.insert(line.left(tab), keys);
        }
        return read;
    }();
    return readings;
}

// The kana a reading's last sound becomes before a doubled consonant: いち いっ, がく がっ.
bool Doubles(QChar last) {
    return last == u'ち' || last == u'つ' || last == u'く' || last == u'き';
}

// Calls reached with the length of each start of rest that reading can be said as: the whole
// reading, its last kana doubled as a small っ, and, for the last kanji of a word, the stem of
// the reading, whose rest is written after it in kana (徒ら: 徒 いたずら, 長閑けき: 長閑 のどか).
template <typename Reached>
void ReachWith(QStringView reading, QStringView rest, bool lastOfWord, Reached reached) {
    constexpr qsizetype kShortestStem = 2;
    if (rest.startsWith(reading)) reached(reading.size());
    const qsizetype stem = reading.size() - 1;
    if (stem > 0 && Doubles(reading.back()) && rest.startsWith(reading.left(stem)) &&
        rest.mid(stem).startsWith(u'つ')) {
        reached(reading.size());
    }
    for (qsizetype n = kShortestStem; lastOfWord && n <= stem; ++n) {
        if (rest.startsWith(reading.left(n))) reached(n);
    }
}

}  // namespace

bool CanBeReadAs(const QString& spelling, QStringView sound) {
    constexpr qsizetype kLongestUnknownReading = 4;
    const MorphologicalAnalyser& dictionary = MorphologicalAnalyser::Shared();
    // reached[i][at]: the spelling up to i can be read as the sound up to at.
    std::vector<std::vector<bool>> reached(spelling.size() + 1,
                                           std::vector<bool>(sound.size() + 1, false));
    reached[0][0] = true;
    const auto kanjiAt = [&](qsizetype i) {
        QString kanji(spelling[i]);
        if (kanji[0] == u'々' && i > 0) kanji = spelling[i - 1];
        if (spelling[i].isHighSurrogate() && i + 1 < spelling.size()) kanji += spelling[i + 1];
        return kanji;
    };
    for (qsizetype i = 0; i < spelling.size(); ++i) {
        const QString kanji = kanjiAt(i);
        const qsizetype after = spelling[i].isHighSurrogate() ? i + 2 : i + 1;
        const bool last = after == spelling.size();
        // The whole words the dictionary knows that start here and are written in kanji only.
        QList<std::pair<qsizetype, QStringList>> words;
        for (qsizetype end = after + 1; end <= spelling.size() && IsKanji(spelling[end - 1]);
             ++end) {
            const QStringList readings = dictionary.ReadingsOf(spelling.mid(i, end - i));
            if (!readings.isEmpty()) words.append({end, readings});
        }
        for (qsizetype at = 0; at <= sound.size(); ++at) {
            if (!reached[i][at]) continue;
            const QStringView rest = sound.mid(at);
            const auto reach = [&](qsizetype to, qsizetype length) {
                if (length <= rest.size()) reached[to][at + length] = true;
            };
            for (const auto& [end, readings] : words) {
                for (const QString& reading : readings) {
                    ReachWith(MatchingKey(reading), rest, end == spelling.size(),
                              [&](qsizetype length) { reach(end, length); });
                }
            }
            if (!IsKanji(spelling[i])) {
                const QString key = MatchingKey(QString(spelling[i]));
                if (rest.startsWith(key)) reach(after, key.size());
                continue;
            }
            const auto known = Readings().constFind(kanji);
            if (known == Readings().cend()) {
                for (qsizetype n = 1; n <= kLongestUnknownReading; ++n) reach(after, n);
                continue;
            }
            for (const QString& reading : *known) {
                ReachWith(reading, rest, last, [&](qsizetype length) { reach(after, length); });
            }
        }
    }
    return reached[spelling.size()][sound.size()];
}
