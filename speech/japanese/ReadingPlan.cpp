#include "speech/japanese/ReadingPlan.h"

#include <QStringList>

QString ReadingPlan::Text() const {
    QStringList texts;
    for (const PlannedPhrase& phrase : phrases) texts.append(phrase.text);
    return texts.join(u' ');
}

int MoraCount(const QString& kana) {
    static const QString kJoining = QStringLiteral("ゃゅょぁぃぅぇぉャュョァィゥェォ");
    int morae = 0;
    for (QChar c : kana) {
        const bool isKana = (c >= u'ぁ' && c <= u'ゖ') || (c >= u'ァ' && c <= u'ヺ') || c == u'ー';
        if (isKana && !kJoining.contains(c)) ++morae;
    }
    return morae;
}

QList<PhraseTiming> KarutaTimings(const ReadingPlan& plan) {
    using namespace KarutaRhythm;
    using Role = PlannedPhrase::Role;
    const QList<PlannedPhrase>& phrases = plan.phrases;
    QList<PhraseTiming> timings(phrases.size());
    qsizetype first = 0;
    while (first < phrases.size()) {
        // The half: the phrases of one role up to the end of a copy.
        qsizetype end = first + 1;
        while (end < phrases.size() && phrases[end].role == phrases[first].role &&
               !phrases[end - 1].endsCopy) {
            ++end;
        }
        if (!phrases[first].IsPoem()) {
            first = end;
            continue;
        }
        const bool lower = phrases[first].role == Role::LowerHalf;
        const milliseconds spoken =
            (lower ? kLowerHalf : kUpperHalf) - kBreakInHalf * (end - first - 1);
        int morae = 0;
        for (qsizetype i = first; i < end; ++i) morae += std::max(1, MoraCount(phrases[i].text));
        for (qsizetype i = first; i < end; ++i) {
            PhraseTiming& timing = timings[i];
            timing.length = spoken * std::max(1, MoraCount(phrases[i].text)) / morae;
            timing.drawnEnd = kDrawnPhraseEnd;
            timing.pauseAfter = kBreakInHalf;
        }
        PhraseTiming& last = timings[end - 1];
        if (lower && phrases[end - 1].endsCopy) {
            last.length += kHold;
            last.drawnEnd = kHold;
            last.fadeOut = kHoldFade;
        }
        last.pauseAfter = phrases[end - 1].endsCopy ? kSeam : kBreath;
        first = end;
    }
    return timings;
}
