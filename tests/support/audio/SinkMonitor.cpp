/*
 * Collects the raw output of a parec process and answers questions about when and for how long it
 * was loud. Read appends samples and notes where each piece began and when it came; the queries
 * scan the samples and look up the piece to turn a position into a time. Positions count from the
 * first sample recorded and are never reset, so a caller can take one before a sound and search
 * from it afterwards.
 */
#include "tests/support/audio/SinkMonitor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

SinkMonitor::SinkMonitor(const QString& source) {
    // Connected before the process starts, so that no output goes unnoticed.
    QObject::connect(&parec_, &QProcess::readyReadStandardOutput, [this] { Read(); });
    parec_.start(QStringLiteral("parec"),
                 {QStringLiteral("-d"), source, QStringLiteral("--latency-msec=10"),
                  QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                  QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(kSampleRate)});
}

SinkMonitor::~SinkMonitor() {
    parec_.kill();
    // Waiting here lets any last output reach Read while the buffers still exist; they are
    // destroyed before parec_, which is declared first.
    parec_.waitForFinished();
}

void SinkMonitor::Read() {
    const Time now = std::chrono::steady_clock::now();
    partial_ += parec_.readAllStandardOutput();
    // Two bytes make a sample, and a read may end in the middle of one. Of 961 bytes, 480 samples
    // are taken and the odd byte stays to begin the next piece.
    const qsizetype count = partial_.size() / 2;
    // A piece without a sample is not noted, which keeps the first positions in arrivals_ strictly
    // rising for the search in PieceAfter.
    if (count == 0) return;
    // Must come before the resize, while Position() is still the index of the piece's first
    // sample.
    arrivals_.emplace_back(Position(), now);
    const std::size_t first = samples_.size();
    samples_.resize(first + count);
    std::memcpy(samples_.data() + first, partial_.constData(), count * 2);
    partial_.remove(0, count * 2);
}

qsizetype SinkMonitor::LoudSince(qsizetype position, int threshold) const {
    // A position past the end is pulled back to it, giving 0 and not an invalid iterator.
    return std::count_if(samples_.begin() + std::min(position, Position()), samples_.end(),
                         [threshold](std::int16_t s) { return std::abs(s) > threshold; });
}

std::optional<SinkMonitor::Time> SinkMonitor::FirstLoudArrival(qsizetype position,
                                                               int threshold) const {
    const auto loud = [threshold](std::int16_t s) { return std::abs(s) > threshold; };
    const auto found =
        std::find_if(samples_.begin() + std::min(position, Position()), samples_.end(), loud);
    if (found == samples_.end()) return std::nullopt;
    return ArrivalOf(found - samples_.begin());
}

std::optional<qsizetype> SinkMonitor::LastLoud(qsizetype position, int threshold) const {
    // Searches backwards from the newest sample; a position at or past the end finds nothing.
    for (qsizetype i = Position() - 1; i >= position; --i) {
        if (std::abs(samples_[i]) > threshold) return i;
    }
    return std::nullopt;
}

std::optional<SinkMonitor::Time> SinkMonitor::LastLoudArrival(qsizetype position,
                                                              int threshold) const {
    const std::optional<qsizetype> last = LastLoud(position, threshold);
    if (!last) return std::nullopt;
    return ArrivalOf(*last);
}

std::optional<SinkMonitor::Time> SinkMonitor::LastLoudPlayed(qsizetype position,
                                                             int threshold) const {
    const std::optional<qsizetype> last = LastLoud(position, threshold);
    if (!last) return std::nullopt;
    const auto after = PieceAfter(*last);
    const qsizetype pieceEnd = after == arrivals_.end() ? Position() : after->first;
    // If the piece ends before 1440 and the last loud sample is 1199, 240 samples follow it, so it
    // was played 5 ms before the piece arrived. The product is formed in 64 bits, as it would
    // overflow an int.
    const auto playedAfter =
        std::chrono::nanoseconds(std::int64_t{pieceEnd - 1 - *last} * 1'000'000'000 / kSampleRate);
    return std::prev(after)->second - std::chrono::duration_cast<Time::duration>(playedAfter);
}

qsizetype SinkMonitor::LoudSpan(qsizetype position, int threshold) const {
    const auto loud = [threshold](std::int16_t s) { return std::abs(s) > threshold; };
    const auto begin = samples_.begin() + std::min(position, Position());
    const auto first = std::find_if(begin, samples_.end(), loud);
    if (first == samples_.end()) return 0;
    const auto last = std::find_if(samples_.rbegin(), std::make_reverse_iterator(first), loud);
    // The base of a reverse iterator is one past its sample, so both ends count: loud samples at
    // 100 and 340 span 241. The backward search stops at first at the latest.
    return last.base() - first;
}

qsizetype SinkMonitor::LongestQuietRun(qsizetype position, int threshold) const {
    const auto begin = samples_.begin() + std::min(position, Position());
    const auto first = std::find_if(
        begin, samples_.end(), [threshold](std::int16_t s) { return std::abs(s) > threshold; });
    // Ends just past the last loud sample, so silence after the sound is not counted. When nothing
    // is loud the span is 0, the loop does not run and the result is 0.
    const auto end = first + LoudSpan(first - samples_.begin(), threshold);
    qsizetype longest = 0, run = 0;
    for (auto sample = first; sample != end; ++sample) {
        run = std::abs(*sample) > threshold ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

SinkMonitor::Arrivals::const_iterator SinkMonitor::PieceAfter(qsizetype sample) const {
    // With pieces starting at 0, 480 and 960, sample 480 gives the piece at 960, and the one
    // before it holds the sample. For a sample in the newest piece this is the end of the list.
    return std::upper_bound(
        arrivals_.begin(), arrivals_.end(), sample,
        [](qsizetype s, const std::pair<qsizetype, Time>& arrival) { return s < arrival.first; });
}

SinkMonitor::Time SinkMonitor::ArrivalOf(qsizetype sample) const {
    // The sample must already be recorded: with no pieces there would be nothing before the one
    // found.
    return std::prev(PieceAfter(sample))->second;
}
