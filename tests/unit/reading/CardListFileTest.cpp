/*
 * Writes karuta.txt into a temporary current directory, loads it with LoadCardList and compares
 * the cards that arrive in the list. The tables of line ends and encodings go through ExpectCards,
 * which calls Load for each row; the other tests call the loader themselves, some with a
 * ViewSignals that counts what the view hears. Locks, dropped permissions and memory limits need a
 * second process, which reports back through a pipe, a result number or a text. Failing to open is
 * kept apart from a list that fills up, where the cards added so far stay.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/ItemList.h"
#include "reading/CardListFile.h"
#include "tests/support/reading/CardFileTesting.h"
#include "tests/support/testing/Processes.h"
#include "tests/support/testing/TestSupport.h"

using namespace std::literals;

namespace {

// Takes the length from the view, so NUL bytes inside a case survive; built from a bare char
// pointer the array would stop at the first one. The sv suffix on the literals does the same for
// the view.
QByteArray Bytes(std::string_view bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Start and length stay zero, and a zero length means up to the end of the file, wherever that is.
// The zeroed l_pid is needed as well: F_OFD_SETLK rejects any other value.
flock WholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// True when nothing holds a lock on the file: the loader has closed it.
bool CanLockForWriting(const QString& path) {
    // A write lock needs a descriptor that is open for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    flock lock = WholeFile(F_WRLCK);
    // Open file description locks conflict between two opens in the same process too. A classic
    // F_SETLK lock would not notice one that the loader, running in this very process, had left
    // behind.
    const bool locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    if (fd >= 0) ::close(fd);
    return locked;
}

// Another program that opens the file for writing and holds a write lock on it.
class WriteLockHolder {
public:
    // The child takes the lock, reports 'y' or 'n' through the ready pipe and then sleeps on the
    // release pipe. The constructor waits for that report, so Held() is settled once it returns;
    // when a pipe or the lock cannot be had, it is false.
    explicit WriteLockHolder(const QString& path) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        child_ = ::fork();
        // The child closes the pipe ends it does not use. If it kept its copy of release[1], its
        // read would never see the end of the pipe and it would not exit.
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            flock lock = WholeFile(F_WRLCK);
            const char taken = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
            char ignored;
            // The read returns when the parent closes its end. The child then leaves by _exit,
            // which runs no destructors or exit handlers of the copied test program.
            if (::write(ready[1], &taken, 1) == 1) (void)!::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        // Stays 'n' when the child dies before it reports, since the read then returns 0.
        char taken = 'n';
        held_ = ::read(ready[0], &taken, 1) == 1 && taken == 'y';
        ::close(ready[0]);
    }
    ~WriteLockHolder() { Release(); }

    bool Held() const { return held_; }
    // Closing the pipe has to come first: it is what lets the child exit, and waiting before that
    // would hang. Once waitpid returns the child is gone and so is its lock. The fields are reset
    // to -1, so the destructor may call this again after an explicit call.
    void Release() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

struct CardFileCase {
    const char* what;
    std::string_view bytes;
    QStringList cards;
};

class CardListFileTest : public ::testing::Test {
protected:
    // Overwrites the card file and fills a new list, so one row of a table leaves nothing behind
    // for the next.
    QStringList Load(std::string_view bytes) {
        folder_.WriteCardFile(Bytes(bytes));
        ItemList list;
        LoadCardList(kCardFileName, list);
        return Texts(list);
    }

    void ExpectCards(const std::vector<CardFileCase>& cases) {
        for (const CardFileCase& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Load(c.bytes), c.cards);
        }
    }

    // An absolute path, which still names this folder's file when another DeckFolder is the
    // current directory.
    QString PathOf(const QString& name) const { return QDir(folder_.Path()).filePath(name); }

    // Made anew for each test, and the current directory until that test ends, which is why the
    // loader finds the file by its bare name.
    DeckFolder folder_;
};

// CR LF together is one line end, and any other CR or LF is one by itself, so LF CR leaves an
// empty card between its two. A line end closes a card and does not open one, so a final one adds
// nothing. NUL ends the deck but keeps what its line already holds: "C\0D" still gives C, while a
// NUL at the start of a line gives no card.
TEST_F(CardListFileTest, SplitsLinesAtEachLineEnd) {
    ExpectCards({
        {"empty file", ""sv, {}},
        {"CR LF between lines", "A\r\nB"sv, {"A", "B"}},
        {"a final CR LF gives no further card", "A\r\nB\r\n"sv, {"A", "B"}},
        {"LF alone", "A\nB\n"sv, {"A", "B"}},
        {"CR alone", "A\rB\r"sv, {"A", "B"}},
        {"mixed line ends", "A\r\nB\nC\rD"sv, {"A", "B", "C", "D"}},
        {"an empty line", "A\r\n\r\nB"sv, {"A", "", "B"}},
        {"LF CR is two line ends", "A\n\rB"sv, {"A", "", "B"}},
        {"CR CR LF is two line ends", "A\r\r\nB"sv, {"A", "", "B"}},
        {"CR CR is two line ends", "A\r\rB"sv, {"A", "", "B"}},
        {"two CR LF pairs at the end", "A\r\n\r\n"sv, {"A", ""}},
        {"a line end first", "\r\nA"sv, {"", "A"}},
        {"one line end only", "\r\n"sv, {""}},
        {"spaces and tabs are kept",
         " A\t \r\n\x81\x40"
         "B\x81\x40"sv,
         {" A\t ", "　B　"}},
        {"control bytes are kept",
         "A\x0C"
         "B\r\n\x1A"sv,
         {"A\fB", "\x1A"}},
        {"a NUL inside the third line", "A\r\nB\r\nC\0D\r\nE"sv, {"A", "B", "C"}},
        {"a NUL at the start of a line", "A\r\n\0B"sv, {"A"}},
        {"a NUL first", "\0A"sv, {}},
        {"equal lines are two cards", "A\r\nA"sv, {"A", "A"}},
    });
}

// A byte-order mark decides first. Without one, the text before the first NUL is taken as UTF-8 if
// it is valid and as code page 932 if not. In UTF-16, line ends count as whole units: the
// little-endian bytes 0A 0D are the one character U+0D0A and split nothing. A broken Shift-JIS
// lead byte does not take the next byte with it, so "\x81\n" is U+FFFD followed by a real line
// end.
TEST_F(CardListFileTest, DecodesByByteOrderMarkOrContent) {
    ExpectCards({
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF"
         "あ\r\nい"sv,
         {"あ", "い"}},
        {"UTF-8 with a mark and an invalid byte",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b"sv,
         {"a\uFFFDb"}},
        {"a byte-order mark alone", "\xEF\xBB\xBF"sv, {}},
        {"UTF-16 little endian: line ends and NUL are code units",
         "\xFF\xFE"
         "A\0"
         "\r\0"
         "\n\0"
         "\x42\x30"
         "\n\0"
         "\r\0"
         "\x0A\x0D"
         "\x3D\xD8\x00\xDE"
         "\0\0"
         "Z\0"sv,
         {"A", "あ", "", "\u0D0A😀"}},
        {"UTF-16 big endian: line ends and NUL are code units",
         "\xFE\xFF"
         "\0A"
         "\0\r"
         "\0\n"
         "\x30\x42"
         "\0\n"
         "\0\r"
         "\x0D\x0A"
         "\xD8\x3D\xDE\x00"
         "\0\0"
         "\0Z"sv,
         {"A", "あ", "", "\u0D0A😀"}},
        {"UTF-16 with a lone surrogate and an odd last byte",
         "\xFF\xFE"
         "\x00\xD8"
         "B\0"
         "x"sv,
         {"\uFFFDB\uFFFD"}},
        {"UTF-8 without a mark", "かるた\nｶﾙﾀ\n"sv, {"かるた", "ｶﾙﾀ"}},
        {"UTF-8 judged on the text before a NUL", "あ\0\xFF"sv, {"あ"}},
        {"plain ASCII", "abc\r\n~\\"sv, {"abc", "~\\"}},
        {"Shift-JIS kanji, half-width katakana and code page 932 extensions",
         "\x8A\xBF\x8E\x9A \xB6\xD9\xC0\r\n\x95\x5C\x87\x40\x87\x8A\x81\x60\xFA\x40\xED\x40"sv,
         {"漢字 ｶﾙﾀ", "表\u2460\u3231\uFF5E\u2170\u7E8A"}},
        {"invalid Shift-JIS bytes each become U+FFFD and keep the line ends",
         "\x81\nA\x80"
         "B\xFD\r\n\x81 C\r\n\x82"sv,
         {"\uFFFD", "A\uFFFDB\uFFFD", "\uFFFD C", "\uFFFD"}},
    });
}

TEST_F(CardListFileTest, EachLoadReadsTheFileOfTheCurrentDirectoryAnew) {
    folder_.WriteCardFile("A\r\nB\r\n");
    ItemList list;
    ViewSignals view(list);
    LoadCardList(kCardFileName, list);
    EXPECT_EQ(Texts(list), (QStringList{"A", "B"}));
    {
        // Becomes the current directory for this block, so the same relative name now means
        // another file.
        DeckFolder elsewhere;
        elsewhere.WriteCardFile("C\r\n");
        LoadCardList(kCardFileName, list);
        EXPECT_EQ(Texts(list), QStringList{"C"});
    }
    // One reset for each load and no single insertions: the loader fills the list inside an
    // update.
    EXPECT_EQ(view.resets, 2);
    EXPECT_EQ(view.insertions, 0);
    EXPECT_TRUE(CanLockForWriting(PathOf(kCardFileName)));
}

TEST_F(CardListFileTest, UnreadableFileFailsToOpen) {
    folder_.WriteCardFile("A\r\n");
    folder_.WriteCardFile("A\r\n", "readable.txt");
    ASSERT_EQ(::chmod(QFile::encodeName(PathOf(kCardFileName)), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(PathOf("readable.txt")), 0644), 0);
    // For an ordinary user the missing permission is enough, and the load can run right here.
    if (::geteuid() != 0) {
        ItemList list;
        EXPECT_EQ(LoadFailure(list), kOpenFailure);
        return;
    }
    // Root reads every file, so the load runs in a child process that gives root up; the
    // readable file beside it shows that only the permission stands in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(folder_.Path()), 0755), 0);
    // Differs from the child's other results: 0 as expected, 1 when the readable file did not give
    // its card, 2 when the unreadable one did not fail to open.
    constexpr int kStillRoot = 77;
    const std::optional<int> result = RunInChild([] {
        // The groups have to go before the user: after setuid the process may no longer change
        // them. The last condition makes sure that root is really gone.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::geteuid() == 0) {
            return kStillRoot;
        }
        ItemList list;
        LoadCardList(QStringLiteral("readable.txt"), list);
        if (Texts(list) != QStringList{"A"}) return 1;
        return LoadFailure(list) == kOpenFailure ? 0 : 2;
    });
    if (result == kStillRoot) GTEST_SKIP() << "this machine does not let root change user";
    EXPECT_EQ(result, 0);
}

TEST_F(CardListFileTest, FileHeldForWritingByAnotherProgramFailsToOpen) {
    folder_.WriteCardFile("A\r\n");
    ItemList list;
    {
        WriteLockHolder writer(PathOf(kCardFileName));
        ASSERT_TRUE(writer.Held());
        // The child still holds its write lock here, and the load must fail at once instead of
        // waiting for it.
        EXPECT_EQ(LoadFailure(list), kOpenFailure);
        EXPECT_EQ(list.Count(), 0);
    }
    // The holder's destructor has waited for the child to end, so the lock is gone and the same
    // file loads.
    LoadCardList(kCardFileName, list);
    EXPECT_EQ(Texts(list), QStringList{"A"});
}

TEST_F(CardListFileTest, FullListKeepsTheCardsLoadedSoFar) {
    folder_.WriteCardFile("A\r\nB\r\nC\r\n");
    ItemList list;
    // Room for A and B, so C raises the error in the middle of the load.
    list.SetCapacity(2);
    ViewSignals view(list);
    QString message;
    try {
        LoadCardList(kCardFileName, list);
    } catch (const EOutOfResources& error) {
        message = error.Message();
    }
    EXPECT_EQ(message, "行を挿入できません");
    EXPECT_EQ(Texts(list), (QStringList{"A", "B"}));
    // The update ends although an exception passes through it, so the view still learns of the two
    // cards.
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(view.insertions, 0);
    // Both updates have ended, so the next addition reaches the view by itself.
    list.SetCapacity(3);
    list.Add("D");
    EXPECT_EQ(view.insertions, 1);
    // The loader has closed the file on the way out through the exception too.
    EXPECT_TRUE(CanLockForWriting(PathOf(kCardFileName)));
}

TEST_F(CardListFileTest, RunningOutOfMemoryKeepsTheCardsLoadedSoFar) {
    if (kAddressSanitizer) GTEST_SKIP() << "no address space limit under AddressSanitizer";
    // 40 MB of cards, more than the list can take in the memory it is given.
    const auto card = [](int i) { return QByteArray::number(i).rightJustified(13, '0'); };
    constexpr int kCards = 3'000'000;
    QByteArray file;
    // 13 digits and a line end make 14 bytes a card, 42,000,000 in all.
    file.reserve(qsizetype(kCards) * 14);
    for (int i = 0; i < kCards; ++i) file += card(i) + '\n';
    folder_.WriteCardFile(file);
    // Gives the text's memory back before the child starts, which would otherwise carry it along.
    file.clear();
    file.squeeze();

    const QString outcome = InChildWithMemoryLimit(std::size_t(64) << 20, [&] {
        ItemList list;
        // Memory set aside during the load, because the check below has to allocate strings while
        // the list still holds its cards.
        auto reserve = std::make_unique<std::vector<char>>(std::size_t(8) << 20, 'x');
        QString failure = QStringLiteral("no failure");
        try {
            LoadCardList(kCardFileName, list);
        } catch (...) {
            failure = CurrentExceptionText();
        }
        reserve.reset();  // room to check the cards with
        // No cards would mean that nothing was kept, and the full number that the limit was never
        // reached.
        bool inOrder = list.Count() > 0 && list.Count() < kCards;
        for (int i = 0; i < list.Count() && inOrder; ++i) {
            inOrder = list.Get(i) == QLatin1String(card(i));
        }
        return failure +
               (inOrder ? QStringLiteral("; the first cards in order")
                        : QStringLiteral("; %1 cards, not the first in order").arg(list.Count()));
    });
    EXPECT_EQ(outcome,
              QStringLiteral("EOutOfResources: 行を挿入できません; the first cards in order"));
}

TEST_F(CardListFileTest, FileShorterThanItsSizeLoadsOnlyWhatItHolds) {
    // sysfs files report a page as their size and hold a few bytes: a real short read.
    const char* source = "/sys/devices/system/cpu/online";
    struct stat status {};
    std::ifstream in(source, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    // Goes on only where the reported size is larger than the content, as otherwise there is no
    // short read to test.
    if (::stat(source, &status) != 0 || content.empty() ||
        status.st_size <= qint64(content.size())) {
        GTEST_SKIP() << source << " is missing or not shorter than its size here";
    }
    ASSERT_EQ(::symlink(source, QFile::encodeName(PathOf(kCardFileName))), 0);

    ItemList list;
    LoadCardList(kCardFileName, list);
    // Splitting "0-7\n" gives "0-7" and an empty piece; the loader makes no card after a final
    // line end, so that piece is dropped.
    QStringList expected = QString::fromLatin1(content).split('\n');
    if (expected.endsWith(QString())) expected.removeLast();
    EXPECT_EQ(Texts(list), expected);
}

}  // namespace
