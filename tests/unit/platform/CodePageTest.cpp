/*
 * Passes short UTF-16 texts through ToCodePage932Repertoire and compares the results unit by unit:
 * a surrogate pair must give one question mark, and a lone surrogate one of its own, without
 * taking its neighbour along.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"

namespace {

TEST(CodePageTest, TextComesBackFromCodePage932WithQuestionMarksForWhatItCannotHold) {
    struct Case {
        const char* what;
        QString text;
        QString expected;
    };
    // The literals with a lone surrogate are split because A and B are hex digits, which the \x
    // escape before them would otherwise take in.
    const Case cases[] = {
        {"kanji, kana and half-width katakana", u"漢字 かな ｶﾙﾀ"_qs, u"漢字 かな ｶﾙﾀ"_qs},
        {"a character outside the code page", u"café"_qs, u"caf?"_qs},
        {"a surrogate pair is one character", u"a😀b"_qs, u"a?b"_qs},
        {"a tag character, which the converter drops", u"a\U000E0061b"_qs, u"a?b"_qs},
        {"a lone high surrogate keeps the character after it",
         QString::fromUtf16(u"x\xD800"
                            u"A"),
         u"x?A"_qs},
        {"a lone low surrogate",
         QString::fromUtf16(u"\xDC00"
                            u"B"),
         u"?B"_qs},
        {"a high surrogate last", QString::fromUtf16(u"C\xD800"), u"C?"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToCodePage932Repertoire(c.text).toStdU16String(), c.expected.toStdU16String());
    }
}

}  // namespace
