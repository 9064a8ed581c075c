#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

// Card files are Shift-JIS (code page 932) unless they say otherwise; inside the program text
// is Unicode. Bytes become text only here, at the file boundary.

// EUC-JP is never detected: it is the encoding of the IPA dictionary's word lists, which the
// build reads.
enum class TextEncoding { CodePage932, Utf8, Utf16LittleEndian, Utf16BigEndian, EucJp };

struct DetectedEncoding {
    TextEncoding encoding;
    qsizetype markSize;  // bytes of byte-order mark in front of the text
};

// A byte-order mark decides first. Without one, bytes that are valid UTF-8 and hold at least one
// multi-byte sequence are UTF-8 (pure ASCII reads the same either way); all else is code page
// 932. Only the bytes before the first NUL count, as nothing behind it is text.
DetectedEncoding DetectEncoding(QByteArrayView bytes);

bool IsUtf8WithMultiByteSequence(QByteArrayView bytes);

// Decodes one piece of text after another in one encoding, keeping one converter for all of
// them: opening a converter costs far more than a line. Invalid input becomes U+FFFD (one per
// byte in code page 932 and EUC-JP; lone surrogates and an odd last byte in UTF-16); nothing is
// dropped.
// The result holds exactly its characters, with no spare capacity, because a deck keeps every
// card.
class TextDecoder {
public:
    // Raises Exception when the system has no converter for the encoding.
    explicit TextDecoder(TextEncoding encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    QString Decode(QByteArrayView bytes);

private:
    void Reserve(qsizetype units);
    QString DecodeMultiByte(QByteArrayView bytes);
    QString DecodeUtf8(QByteArrayView bytes);
    QString DecodeUtf16(QByteArrayView bytes) const;

    TextEncoding encoding_;
    void* converter_ = nullptr;  // iconv_t, for code page 932 and EUC-JP
    std::vector<char16_t> scratch_;
};

// The text as it comes back from code page 932: each character the code page cannot hold
// becomes "?", as the system's conversion into the code page does.
QString ToCodePage932Repertoire(const QString& text);
