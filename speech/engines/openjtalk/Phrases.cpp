/*
 * Gathers characters into a phrase in one pass, closing it at a space, after punctuation or at the
 * length limit.
 */
#include "speech/engines/openjtalk/Phrases.h"

#include <algorithm>

namespace {

bool EndsPhrase(QChar c) {
    static const QString kPunctuation = QStringLiteral("、。，．！？；：…‥");
    return kPunctuation.contains(c);
}

bool HasSomethingToSay(const QString& piece) {
    // Judged by code point, as half of a surrogate pair is no letter.
    const QList<uint> codePoints = piece.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(),
                       [](uint c) { return QChar::isLetterOrNumber(c); });
}

}  // namespace

QStringList SplitIntoPhrases(const QString& text, qsizetype maxLength) {
    QStringList phrases;
    QString phrase;
    const auto finish = [&] {
        if (HasSomethingToSay(phrase)) {
            phrases.append(phrase);
        }
        phrase.clear();
    };
    for (QChar c : text) {
        if (c.isSpace()) {
            finish();
            continue;
        }
        // Counted in UTF-16 units; a low surrogate still joins its high one, so a phrase can reach
        // maxLength + 1.
        if (phrase.size() >= maxLength && !c.isLowSurrogate()) {
            finish();
        }
        phrase.append(c);
        if (EndsPhrase(c)) {
            finish();
        }
    }
    // Closes a text that ends without a break; an empty phrase adds nothing.
    finish();
    return phrases;
}
