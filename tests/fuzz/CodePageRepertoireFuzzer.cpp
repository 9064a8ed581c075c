// libFuzzer target: arbitrary UTF-16 units, lone surrogates included, through the trip into code
// page 932 and back that voice names take.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/CodePage.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "code page invariant broken: %s\n", what);
    std::abort();
}

// Characters as the trip counts them: a surrogate pair is one, anything else one unit.
qsizetype Characters(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            ++i;
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        text[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    }

    const QString kept = ToCodePage932Repertoire(text);
    Require(kept.size() == Characters(text), "each character comes back as one");
    for (QChar c : kept) Require(!c.isSurrogate(), "what comes back is in the code page");
    Require(ToCodePage932Repertoire(kept) == kept, "a second trip changes nothing");
    return 0;
}
