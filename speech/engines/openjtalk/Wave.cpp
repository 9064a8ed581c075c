/*
 * Walks the chunks of a RIFF file held in memory and returns the samples of the first data chunk,
 * at the rate set by the format chunk before it. A chunk's declared size is checked against the
 * bytes at hand before its body is read. Failures throw, so a partial wave is never returned. The
 * size in the RIFF header itself is not consulted.
 */
#include "speech/engines/openjtalk/Wave.h"

#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>

#include "speech/engines/SpeechEngine.h"

namespace {

constexpr std::uint16_t kPcmFormat = 1;

[[noreturn]] void NotAWave() {
    throw SynthesisError(QStringLiteral("音声合成プログラムの出力が WAVE 形式ではありません"));
}

[[noreturn]] void Truncated() {
    throw SynthesisError(QStringLiteral("音声合成プログラムの出力が途中で切れています"));
}

}  // namespace

Wave ParseWave(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    // Tested before the length, so that empty input is reported as no wave rather than as cut
    // short.
    if (!data.startsWith("RIFF")) {
        NotAWave();
    }
    if (size < 12) {
        Truncated();
    }
    if (data.mid(8, 4) != "WAVE") {
        NotAWave();
    }

    Wave wave;
    bool formatSeen = false;
    qsizetype offset = 12;
    for (;;) {
        // Also ends the walk when no data chunk turns up.
        if (offset + 8 > size) {
            Truncated();
        }
        const QByteArray chunkId = data.mid(offset, 4);
        const qsizetype chunkSize = qFromLittleEndian<quint32>(bytes + offset + 4);
        const qsizetype body = offset + 8;
        if (body + chunkSize > size) {
            Truncated();
        }
        if (chunkId == "fmt ") {
            if (chunkSize < 16) {
                NotAWave();
            }
            const auto format = qFromLittleEndian<quint16>(bytes + body);
            const auto channels = qFromLittleEndian<quint16>(bytes + body + 2);
            const auto rate = qFromLittleEndian<quint32>(bytes + body + 4);
            const auto bits = qFromLittleEndian<quint16>(bytes + body + 14);
            if (format != kPcmFormat || channels != 1 || bits != 16 || rate == 0 || rate > 384000) {
                throw SynthesisError(QStringLiteral(
                    "音声合成プログラムの出力が 16 ビット モノラルの PCM ではありません"));
            }
            wave.sampleRate = static_cast<int>(rate);
            formatSeen = true;
        } else if (chunkId == "data") {
            if (!formatSeen) {
                NotAWave();
            }
            // An odd last byte is dropped: 5 bytes give 2 samples.
            wave.samples.resize(chunkSize / 2);
            for (std::size_t i = 0; i < wave.samples.size(); ++i) {
                wave.samples[i] = qFromLittleEndian<qint16>(bytes + body + 2 * i);
            }
            return wave;
        }
        // Chunks are padded to an even length, which their size leaves out: a 5-byte body at 20
        // puts the next header at 26.
        offset = body + chunkSize + (chunkSize & 1);
    }
}
