#include "reading/CardListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <new>

#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/ItemList.h"

namespace {

// Larger files are refused: sizes are 32-bit signed counts, as the lists' positions are.
constexpr qint64 kLargestFile = 0x7FFFFFFF;

class OpenCardFile {
public:
    explicit OpenCardFile(const QString& fileName) { Open(fileName); }
    ~OpenCardFile() { ::close(fd_); }
    OpenCardFile(const OpenCardFile&) = delete;
    OpenCardFile& operator=(const OpenCardFile&) = delete;

    // Reads up to the size the file had when opened; a file that turns out shorter gives
    // only what it holds.
    QByteArray ReadAll() const {
        QByteArray bytes(size_, Qt::Uninitialized);
        qint64 filled = 0;
        while (filled < size_) {
            const ssize_t n = ::read(fd_, bytes.data() + filled, size_t(size_ - filled));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // a read error ends the data like the end of the file
            filled += n;
        }
        bytes.truncate(filled);
        return bytes;
    }

private:
    void Open(const QString& fileName) {
        // Non-blocking, so that a FIFO by this name cannot hang the open; it is refused below.
        const int fd = ::open(QFile::encodeName(fileName).constData(),
                              O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) throw EFOpenError(fileName);
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_size > kLargestFile || !ShareForReadingOnly(fd)) {
            ::close(fd);
            throw EFOpenError(fileName);
        }
        fd_ = fd;
        size_ = status.st_size;
    }

    // A shared lock on the whole file, held until it is closed: it fails while another program
    // holds a write lock, and keeps others from taking one while the cards are read.
    static bool ShareForReadingOnly(int fd) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        // A file system without locks is no reason to refuse the file.
        return errno != EAGAIN && errno != EACCES;
    }

    int fd_ = -1;
    qint64 size_ = 0;
};

class ListUpdate {
public:
    explicit ListUpdate(ItemList& list) : list_(list) { list_.BeginUpdate(); }
    ~ListUpdate() { list_.EndUpdate(); }
    ListUpdate(const ListUpdate&) = delete;
    ListUpdate& operator=(const ListUpdate&) = delete;

private:
    ItemList& list_;
};

template <typename Unit>
bool EndsLine(Unit unit) {
    return unit == Unit('\n') || unit == Unit('\r') || unit == Unit('\0');
}

// Calls addLine(begin, end) for each line of [pos, end). CR, LF and CR LF each end one line,
// a line end as the last units gives no further line, and a NUL ends everything.
template <typename Unit, typename AddLine>
void SplitLines(const Unit* pos, const Unit* end, AddLine addLine) {
    while (pos != end && *pos != Unit('\0')) {
        const Unit* start = pos;
        while (pos != end && !EndsLine(*pos)) ++pos;
        addLine(start, pos);
        if (pos != end && *pos == Unit('\r')) ++pos;
        if (pos != end && *pos == Unit('\n')) ++pos;
    }
}

void AddCards(QByteArray bytes, ItemList& list) {
    const DetectedEncoding detected = DetectEncoding(bytes);
    const QByteArrayView content = QByteArrayView(bytes).sliced(detected.markSize);
    TextDecoder decoder(detected.encoding);

    if (detected.encoding == TextEncoding::Utf16LittleEndian ||
        detected.encoding == TextEncoding::Utf16BigEndian) {
        // Lines end at CR, LF and NUL code units, so the units come first.
        const QString units = decoder.Decode(content);
        bytes.clear();
        SplitLines(
            units.constData(), units.constData() + units.size(),
            [&](const QChar* begin, const QChar* end) { list.Add(QString(begin, end - begin)); });
        return;
    }
    // No byte of a multi-byte character in either encoding is CR, LF or NUL, so splitting the
    // bytes first never cuts a character; an invalid byte before a line end stays in its line.
    SplitLines(content.begin(), content.end(), [&](const char* begin, const char* end) {
        list.Add(decoder.Decode(QByteArrayView(begin, end)));
    });
}

}  // namespace

void LoadCardListFromBytes(QByteArray bytes, ItemList& list) {
    const ListUpdate replacing(list);
    list.Clear();
    AddCards(std::move(bytes), list);
}

void LoadCardList(const QString& fileName, ItemList& list) {
    const OpenCardFile file(fileName);
    const ListUpdate loading(list);
    try {
        LoadCardListFromBytes(file.ReadAll(), list);
    } catch (const std::bad_alloc&) {
        // Memory that runs out while the file is read or decoded ends the load as a full list
        // does: the cards loaded so far stay.
        throw EOutOfResources();
    }
}
