// libFuzzer target: arbitrary bytes, as UTF-8, as the text of a card, through the reading
// front-end for both kinds of voice. Besides the sanitizers' findings it checks what must hold for
// every plan. How long one text may take is the runner's -timeout (see CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "speech/japanese/HyakuninIsshu.h"
#include "speech/japanese/JapaneseReading.h"
#include "speech/japanese/Kana.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "reading plan invariant broken: %s\n", what);
    std::abort();
}

const QStringList& PoemPhrases() {
    static const QStringList phrases = [] {
        QStringList all;
        for (const QString& reading : HyakuninIsshuReadings()) {
            for (const QString& phrase : reading.split(u' ')) all += {phrase, ToHiragana(phrase)};
        }
        return all;
    }();
    return phrases;
}

void Check(const ReadingPlan& plan) {
    for (qsizetype i = 0; i < plan.phrases.size(); ++i) {
        const PlannedPhrase& phrase = plan.phrases[i];
        Require(!phrase.text.isEmpty(), "no phrase is empty");
        Require(!phrase.endsCopy || phrase.IsPoem(), "only a poem ends a copy");
        if (!phrase.IsPoem()) continue;
        Require(PoemPhrases().contains(phrase.text), "a poem's phrase is a phrase of the hundred");
        const bool last = i + 1 == plan.phrases.size() || !plan.phrases[i + 1].IsPoem();
        Require(!last || phrase.endsCopy, "a poem before prose or the end ends its copy");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ReadingPlan plan = PlanReading(text);
    const ReadingPlan inKana = PlanReadingInKana(text);
    Check(plan);
    Check(inKana);
    Require(plan.phrases.size() == inKana.phrases.size(), "both voices get the same phrases");
    for (qsizetype i = 0; i < plan.phrases.size(); ++i) {
        Require(plan.phrases[i].role == inKana.phrases[i].role &&
                    plan.phrases[i].endsCopy == inKana.phrases[i].endsCopy,
                "both voices get the same poems");
    }
    return 0;
}
