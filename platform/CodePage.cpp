/*
 * Turns raw bytes into Unicode text and finds which encoding the bytes are in. A caller passes the
 * bytes to DetectEncoding, skips the reported mark itself, and feeds the rest piece by piece to a
 * TextDecoder built for that encoding. The decoder picks one of three routes by encoding: iconv
 * for the two Japanese ones, Qt's decoder for UTF-8, and a hand-written loop for UTF-16.
 * ToCodePage932Repertoire runs the other way and back, encoding each character and then decoding
 * the result with the same class.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <QStringDecoder>
#include <QSysInfo>
#include <QtEndian>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool StartsWith(QByteArrayView bytes, QByteArrayView mark) {
    return bytes.startsWith(mark);
}

bool IsAscii(QByteArrayView bytes) {
    // Or-ing the bytes together keeps any high bit that occurs, so one comparison at the end
    // decides. Empty input counts as ASCII.
    unsigned char any = 0;
    for (char c : bytes) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

iconv_t AsIconv(void* converter) {
    return static_cast<iconv_t>(converter);
}

// Only a damaged installation lacks the converter.
Exception ConversionUnavailable() {
    return Exception(QStringLiteral("文字コード CP932 の変換ができません"));
}

}  // namespace

// Walks the bytes one character at a time and gives up at the first malformed or cut-off sequence.
// For example, E3 81 82 passes as one three-byte character, while 82 A0 fails at once because 82
// cannot lead.
bool IsUtf8WithMultiByteSequence(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    bool multiByte = false;
    auto continuation = [&](const unsigned char* at, unsigned char low, unsigned char high) {
        // The bounds test comes first, so a sequence cut short by the end of the input is rejected
        // without reading past it.
        return at < end && *at >= low && *at <= high;
    };
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        multiByte = true;
        // The second byte's range rules out overlong forms, surrogates and code points above
        // U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (!continuation(p + 1, 0x80, 0xBF)) return false;
            p += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // E0 80 80 would be an overlong form, hence A0 as the lowest second byte after E0; ED
            // A0 80 would be the surrogate U+D800, hence 9F as the highest after ED.
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (!continuation(p + 1, low, high) || !continuation(p + 2, 0x80, 0xBF)) return false;
            p += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(p + 1, low, high) || !continuation(p + 2, 0x80, 0xBF) ||
                !continuation(p + 3, 0x80, 0xBF)) {
                return false;
            }
            p += 4;
        } else {
            return false;
        }
    }
    return multiByte;
}

DetectedEncoding DetectEncoding(QByteArrayView bytes) {
    if (StartsWith(bytes, "\xEF\xBB\xBF")) return {TextEncoding::Utf8, 3};
    if (StartsWith(bytes, "\xFF\xFE")) return {TextEncoding::Utf16LittleEndian, 2};
    if (StartsWith(bytes, "\xFE\xFF")) return {TextEncoding::Utf16BigEndian, 2};
    // The marks are tested before this cut, on the whole input. With a NUL in first place the text
    // is empty, holds no multi-byte sequence, and falls through to code page 932.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView text = nul < 0 ? bytes : bytes.first(nul);
    if (IsUtf8WithMultiByteSequence(text)) return {TextEncoding::Utf8, 0};
    return {TextEncoding::CodePage932, 0};
}

TextDecoder::TextDecoder(TextEncoding encoding) : encoding_(encoding) {
    if (encoding_ != TextEncoding::CodePage932 && encoding_ != TextEncoding::EucJp) return;
    // Naming the byte order makes iconv write units that can be read directly as char16_t, with no
    // byte-order mark in front.
    const char* unicode = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
    iconv_t converter = iconv_open(unicode, encoding_ == TextEncoding::EucJp ? "EUC-JP" : "CP932");
    // iconv_open reports failure as -1, not null, so the result is checked before it is stored;
    // converter_ stays null only for the encodings that need no converter.
    if (converter == reinterpret_cast<iconv_t>(-1)) throw ConversionUnavailable();
    converter_ = converter;
}

TextDecoder::~TextDecoder() {
    if (converter_) iconv_close(AsIconv(converter_));
}

QString TextDecoder::Decode(QByteArrayView bytes) {
    switch (encoding_) {
        case TextEncoding::CodePage932:
        case TextEncoding::EucJp:
            return DecodeMultiByte(bytes);
        case TextEncoding::Utf8:
            return DecodeUtf8(bytes);
        case TextEncoding::Utf16LittleEndian:
        case TextEncoding::Utf16BigEndian:
            return DecodeUtf16(bytes);
    }
    return {};
}

// The buffer only grows, so later pieces reuse it. Its contents last until the next decode, and
// two threads must not share a decoder.
void TextDecoder::Reserve(qsizetype units) {
    if (qsizetype(scratch_.size()) < units) scratch_.resize(units);
}

QString TextDecoder::DecodeMultiByte(QByteArrayView bytes) {
    // Bytes below 0x80 are the same characters in code page 932 and EUC-JP.
    if (IsAscii(bytes)) return QString::fromLatin1(bytes);

    // Every character of code page 932 (one byte or two) and of EUC-JP (one to three) is one
    // UTF-16 unit.
    Reserve(bytes.size());
    iconv_t converter = AsIconv(converter_);
    // Returns the converter to its initial state, so that nothing left from an earlier piece
    // affects this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* const outStart = reinterpret_cast<char*>(scratch_.data());
    char* out = outStart;
    size_t outLeft = bytes.size() * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        // EILSEQ is an invalid sequence and EINVAL one cut off by the end of the input. Both are
        // repaired below; any other error ends the decoding.
        if (errno != EILSEQ && errno != EINVAL) throw ConversionUnavailable();
        // Replace only the byte that cannot start a character: the next one may be a line's
        // own character (a lead byte followed by an ASCII letter keeps the letter).
        std::memcpy(out, &kReplacement, sizeof kReplacement);
        // A replacement uses one byte of input and one unit of output, so the buffer sized by the
        // byte count still suffices. The bytes 41 81 give "A", then EINVAL at the lone lead byte,
        // then U+FFFD: two units.
        out += sizeof kReplacement;
        outLeft -= sizeof kReplacement;
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    const qsizetype units = (out - outStart) / qsizetype(sizeof(char16_t));
    return QString(reinterpret_cast<const QChar*>(scratch_.data()), units);
}

QString TextDecoder::DecodeUtf8(QByteArrayView bytes) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes);
    // Stateless, so that each piece is decoded on its own; a U+FEFF inside the text is kept.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // requiredSpace is an upper bound; the length comes from the end pointer that appendToBuffer
    // returns.
    Reserve(decoder.requiredSpace(bytes.size()));
    auto* start = reinterpret_cast<QChar*>(scratch_.data());
    const QChar* end = decoder.appendToBuffer(start, bytes);
    return QString(start, end - start);
}

QString TextDecoder::DecodeUtf16(QByteArrayView bytes) const {
    const bool bigEndian = encoding_ == TextEncoding::Utf16BigEndian;
    const qsizetype units = bytes.size() / 2;
    const bool oddByte = bytes.size() % 2 != 0;
    // Five bytes make two whole units and one odd byte, so the text gets three units, the last
    // being U+FFFD.
    QString text(units + (oddByte ? 1 : 0), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const char* in = bytes.data();
    for (qsizetype i = 0; i < units; ++i, in += 2) {
        out[i] = bigEndian ? qFromBigEndian<char16_t>(in) : qFromLittleEndian<char16_t>(in);
    }
    if (oddByte) out[units] = kReplacement;

    // Only whole units are examined. A valid pair is stepped over together, as its low half would
    // otherwise be taken for a lone surrogate.
    for (qsizetype i = 0; i < units; ++i) {
        if (QChar::isHighSurrogate(out[i]) && i + 1 < units && QChar::isLowSurrogate(out[i + 1])) {
            ++i;
        } else if (QChar::isSurrogate(out[i])) {
            out[i] = kReplacement;
        }
    }
    return text;
}

QString ToCodePage932Repertoire(const QString& text) {
    iconv_t converter = iconv_open("CP932", "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw ConversionUnavailable();
    QByteArray encoded;
    char buffer[8];
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair only when a low surrogate follows: a lone high one must not take the next
        // character with it.
        const qsizetype units =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        // The units are put in little-endian order to match the "UTF-16LE" the converter was
        // opened with, whatever the machine's own order.
        char16_t input[2] = {qToLittleEndian(text.at(i).unicode()),
                             qToLittleEndian(units == 2 ? text.at(i + 1).unicode() : u'\0')};
        char* in = reinterpret_cast<char*>(input);
        size_t inLeft = units * sizeof(char16_t);
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // The converter drops Unicode's tag characters without a word: they become "?" too.
        if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) ||
            out == buffer) {
            // A surrogate pair that cannot be encoded yields a single "?", since both halves were
            // converted as one character.
            encoded.append('?');
        } else {
            encoded.append(buffer, out - buffer);
        }
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // Skips the low half of a pair: with a pair at 0, i becomes 1 here and 2 in the loop
        // header.
        i += units - 1;
    }
    iconv_close(converter);
    return TextDecoder(TextEncoding::CodePage932).Decode(encoded);
}
