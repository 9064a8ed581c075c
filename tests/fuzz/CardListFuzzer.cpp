// libFuzzer target: arbitrary bytes as the content of a card file, through the loader's
// decoding and splitting. Besides the sanitizers' findings it checks what must hold for every
// content against a plain reference split.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/ItemList.h"
#include "reading/CardListFile.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "card list invariant broken: %s\n", what);
    std::abort();
}

// The content's code units after the byte-order mark: bytes, or 16-bit units for UTF-16, where
// an odd last byte makes a unit of its own.
std::vector<char16_t> Units(const QByteArray& bytes, DetectedEncoding detected) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + detected.markSize;
    const auto* end = reinterpret_cast<const unsigned char*>(bytes.constData()) + bytes.size();
    std::vector<char16_t> units;
    if (detected.encoding == TextEncoding::Utf16LittleEndian ||
        detected.encoding == TextEncoding::Utf16BigEndian) {
        const bool big = detected.encoding == TextEncoding::Utf16BigEndian;
        for (; end - p >= 2; p += 2) units.push_back(big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
        if (p != end) units.push_back(u'\uFFFD');
    } else {
        units.assign(p, end);
    }
    return units;
}

// The lines of units as [begin, end) positions: the text before the first NUL, cut after each
// line end, where CR LF is one line end; text after the last line end is one more line.
std::vector<std::pair<std::size_t, std::size_t>> ReferenceLines(
    const std::vector<char16_t>& units) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    for (; i < units.size() && units[i] != u'\0'; ++i) {
        if (units[i] != u'\r' && units[i] != u'\n') continue;
        lines.emplace_back(start, i);
        if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < i) lines.emplace_back(start, i);
    return lines;
}

bool IsAscii(const std::vector<char16_t>& units, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if (units[i] >= 0x80) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ItemList list;
    LoadCardListFromBytes(bytes, list);

    const DetectedEncoding detected = DetectEncoding(bytes);
    const bool utf16 = detected.encoding == TextEncoding::Utf16LittleEndian ||
                       detected.encoding == TextEncoding::Utf16BigEndian;
    const std::vector<char16_t> units = Units(bytes, detected);
    const auto lines = ReferenceLines(units);
    Require(std::size_t(list.Count()) == lines.size(), "one card per line");
    Require(qsizetype(list.Count()) <= bytes.count('\r') + bytes.count('\n') + 1,
            "at most one card more than line ends");

    for (int i = 0; i < list.Count(); ++i) {
        const QString card = list.Get(i);
        const auto [begin, end] = lines[i];
        Require(!card.contains(QChar('\r')) && !card.contains(QChar('\n')) &&
                    !card.contains(QChar('\0')),
                "no card holds CR, LF or NUL");
        // Every unit of UTF-16 stays one unit; in the byte encodings a character takes one byte
        // or more, but no more than two in code page 932 and three in UTF-8 (four make two
        // units): no byte is dropped unseen. ASCII is itself.
        const std::size_t bytesOfLine = end - begin;
        const std::size_t widest = detected.encoding == TextEncoding::Utf8 ? 3 : 2;
        if (utf16) {
            Require(std::size_t(card.size()) == bytesOfLine, "UTF-16 keeps its units");
        } else {
            Require(std::size_t(card.size()) <= bytesOfLine, "no more characters than bytes");
            Require(std::size_t(card.size()) * widest >= bytesOfLine, "no byte dropped");
            if (IsAscii(units, begin, end)) {
                Require(card == QString::fromUtf16(units.data() + begin, qsizetype(end - begin)),
                        "ASCII lines are their bytes");
            }
        }
    }
    return 0;
}
