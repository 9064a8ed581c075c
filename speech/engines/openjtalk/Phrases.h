#pragma once

#include <QString>
#include <QStringList>

// Splits text into phrases: at white space (half-width and full-width, line breaks included) and
// after Japanese punctuation, which stays with its phrase. A run longer than maxLength is cut,
// never inside a surrogate pair. Pieces with no letter or digit, which have nothing to say, are
// left out.
QStringList SplitIntoPhrases(const QString& text, qsizetype maxLength);
