// Card files a user should not have but may: huge, noise, changing under the program, or not
// files at all. Each load ends in the open failure or in the file's cards, never in a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <variant>

#include "platform/Exceptions.h"
#include "platform/ItemList.h"
#include "reading/CardListFile.h"
#include "tests/support/reading/CardFileTesting.h"
#include "tests/support/testing/Processes.h"
#include "tests/support/testing/TestSupport.h"

using namespace std::literals;

namespace {

constexpr qsizetype kMegabyte = 1024 * 1024;

// Appends whole copies until another would pass the wanted size, so the result can be a little
// shorter but never ends inside a multi-byte character. "あ" has three bytes in UTF-8: 10,485,760
// bytes take 3,495,253 copies and one byte is left over. The piece must not be empty, or the loop
// would not end.
QByteArray Repeated(std::string_view piece, qsizetype bytes) {
    QByteArray result;
    result.reserve(bytes);
    while (result.size() + qsizetype(piece.size()) <= bytes) {
        result.append(piece.data(), qsizetype(piece.size()));
    }
    return result;
}

// The characters that cannot be in a card: CR and LF end a line, and NUL ends the deck.
bool HoldsLineEndOrNul(const QString& card) {
    return card.contains(QChar('\r')) || card.contains(QChar('\n')) || card.contains(QChar('\0'));
}

TEST(BadCardFilesTest, TenMegabyteLineIsOneCard) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString card;
    };
    // The expected lengths follow from the bytes per character. The Shift-JIS text has two for
    // each and gives the last two bytes to CR LF, hence size / 2 - 1 characters; the UTF-8 text
    // has three for each.
    const qsizetype size = 10 * kMegabyte;
    const Case cases[] = {
        {"ASCII without a line end", Repeated("a", size), QString(size, QChar('a'))},
        {"Shift-JIS with a line end", Repeated("\x82\xA0", size - 2) + "\r\n",
         QString(size / 2 - 1, QChar(u'あ'))},
        {"UTF-8 without a mark", Repeated("あ", size), QString(size / 3, QChar(u'あ'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeckFolder folder;
        folder.WriteCardFile(c.bytes);
        ItemList list;
        LoadCardList(kCardFileName, list);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Get(0).size(), c.card.size());
        // A plain comparison, since EXPECT_EQ would print both texts, millions of characters long,
        // when they differ.
        EXPECT_TRUE(list.Get(0) == c.card);
    }
}

TEST(BadCardFilesTest, TwoHundredMegabyteFileLoadsEveryLineInOrder) {
    // 2,000 lines of 100,000 bytes: a number, then Shift-JIS kanji.
    constexpr int kLines = 2000;
    const QByteArray fill = Repeated("\x8E\x44", 99'994);  // 札
    DeckFolder folder;
    const QString path = QDir(folder.Path()).filePath(kCardFileName);
    {
        // The inner block closes the file, so that its buffered end is on disk before the size is
        // checked and the file is loaded.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < kLines; ++i) {
            // Counting from 10000 keeps the numbers at five digits, so the lines are equally long,
            // and it makes each card show its place in the order.
            const QByteArray line = QByteArray::number(10000 + i) + fill + "\r\n";
            ASSERT_EQ(file.write(line), line.size());
        }
    }
    // 5 digits, 99,994 bytes of kanji and CR LF, 2,000 times, come to 200,002,000 bytes.
    ASSERT_GE(QFile(path).size(), 200 * 1000 * 1000);

    ItemList list;
    LoadCardList(kCardFileName, list);
    // The cards are in the list by now, so the disk space can go back before the comparison.
    QFile::remove(path);
    ASSERT_EQ(list.Count(), kLines);
    const QString kanji(fill.size() / 2, QChar(u'札'));
    for (int i = 0; i < kLines; ++i) {
        const QString card = list.Get(i);
        // Stops at the first wrong card and shows only its start, as each card holds some 50,000
        // characters.
        if (card != QString::number(10000 + i) + kanji) {
            ADD_FAILURE() << "card " << i << " begins " << card.left(8).toStdString()
                          << " and holds " << card.size() << " characters";
            break;
        }
    }
}

TEST(BadCardFilesTest, BinaryNoiseLoadsAsItsBytesDo) {
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(20240601);
    QByteArray noise(kMegabyte, Qt::Uninitialized);
    for (char& byte : noise) byte = char(random());
    // A NUL ends the deck, and random bytes soon contain one. Without them the loader has to work
    // through the whole megabyte.
    QByteArray noNul = noise;
    noNul.replace('\0', '\x01');
    struct Case {
        const char* what;
        QByteArray bytes;
        // A floor, not the expected count. One line end in 128 bytes makes about 8,192 in a
        // megabyte, so 4000 leaves a wide margin; the noise with NULs may end before its first
        // card, so it asks for none.
        qsizetype leastCards;
    };
    // About one byte in 128 is CR or LF; in UTF-16 only a unit with a zero byte ends a line.
    const Case cases[] = {
        {"random bytes", noise, 0},
        {"random bytes without NUL", noNul, 4000},
        {"after a UTF-16 mark", "\xFF\xFE" + noNul, 1},
        {"after a UTF-8 mark", "\xEF\xBB\xBF" + noNul, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeckFolder folder;
        folder.WriteCardFile(c.bytes);
        ItemList fromFile;
        LoadCardList(kCardFileName, fromFile);
        ItemList fromBytes;
        // Nobody can write down the cards of random bytes, so the same bytes loaded from memory
        // serve as the reference for those from the file.
        LoadCardListFromBytes(c.bytes, fromBytes);
        const QStringList cards = Texts(fromFile);
        EXPECT_TRUE(cards == Texts(fromBytes));
        // Each card but the last uses up at least one CR or LF, which bounds the number of cards
        // from above.
        EXPECT_LE(cards.size(), c.bytes.count('\r') + c.bytes.count('\n') + 1);
        EXPECT_TRUE(std::none_of(cards.begin(), cards.end(), HoldsLineEndOrNul));
        EXPECT_GE(cards.size(), c.leastCards);
    }
}

TEST(BadCardFilesTest, EachLoadSeesTheFileAsItIsThen) {
    DeckFolder folder;
    const QString path = QDir(folder.Path()).filePath(kCardFileName);
    // The POSIX calls below take the path as bytes in the file system's encoding.
    const QByteArray encodedPath = QFile::encodeName(path);
    // The rename puts a different file under the old name, so a loader that held on to the file it
    // opened earlier would still show the old deck.
    auto replaceWith = [&](const QByteArray& bytes) {
        // As editors save: a new file renamed over the old one.
        folder.WriteCardFile(bytes, QStringLiteral("karuta.new"));
        ASSERT_EQ(
            ::rename(QFile::encodeName(QDir(folder.Path()).filePath("karuta.new")), encodedPath),
            0);
    };
    // symlink fails when the name exists, so whatever is there goes first. A relative target is
    // looked up from the link's own folder.
    auto symlinkTo = [&](const char* target) {
        QFile::remove(path);
        ASSERT_EQ(::symlink(target, encodedPath), 0);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        // An empty card list is a successful load of an empty deck, which is not the same as a
        // failure.
        std::variant<QStringList, QString> result;  // the cards, or the open failure
    };
    // The order matters, as each step starts from what the one before left: the truncation empties
    // the file that the rename put there, and the last step takes away the folder that the others
    // write to.
    const Step steps[] = {
        {"written", [&] { folder.WriteCardFile("A\nB\n"); }, QStringList{"A", "B"}},
        {"removed", [&] { QFile::remove(path); }, kOpenFailure},
        {"written again", [&] { folder.WriteCardFile("C\n"); }, QStringList{"C"}},
        {"replaced by another file", [&] { replaceWith("D\r\nE"); }, QStringList{"D", "E"}},
        {"emptied in place", [&] { ASSERT_EQ(::truncate(encodedPath, 0), 0); }, QStringList{}},
        {"rewritten in place", [&] { folder.WriteCardFile("F\rG"); }, QStringList{"F", "G"}},
        {"a link to nowhere", [&] { symlinkTo("missing.txt"); }, kOpenFailure},
        {"a link to itself", [&] { symlinkTo("karuta.txt"); }, kOpenFailure},
        {"a link to a deck",
         [&] {
             folder.WriteCardFile("H\n", QStringLiteral("deck.txt"));
             symlinkTo("deck.txt");
         },
         QStringList{"H"}},
        {"the current directory gone",
         [&] { ASSERT_TRUE(QDir(folder.Path()).removeRecursively()); }, kOpenFailure},
    };
    ItemList list;
    // The cards after the previous step, which a failed load must leave in the list: after
    // "removed" it still holds A and B.
    QStringList before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const QString failure = LoadFailure(list);
        if (const auto* cards = std::get_if<QStringList>(&step.result)) {
            EXPECT_EQ(failure, QString());
            EXPECT_EQ(Texts(list), *cards);
        } else {
            EXPECT_EQ(failure, std::get<QString>(step.result));
            EXPECT_EQ(Texts(list), before);
        }
        before = Texts(list);
    }
}

// What a load in a child process came to.
enum ChildResult {
    // These come back as the result of RunInChild, where a negative number stands for a signal, as
    // -SIGALRM does below; none of them may be negative.
    kOpenFailedAndLeftTheListAlone = 0,
    kLoaded = 1,
    kOtherFailure = 2,
    kListChanged = 3,
    kSetUpFailed = 4,
};

// Starts from a list with one old item and a view listening, so that clearing the list shows even
// when the load then fails. A null failure text means that the load succeeded.
ChildResult LoadInChild() {
    ItemList list;
    list.Add("old");
    ViewSignals view(list);
    const QString failure = LoadFailure(list);
    if (failure.isNull()) return kLoaded;
    if (failure != kOpenFailure) return kOtherFailure;
    // The reset count catches a list that was emptied and filled again with the same item.
    return Texts(list) == QStringList{"old"} && view.resets == 0 ? kOpenFailedAndLeftTheListAlone
                                                                 : kListChanged;
}

// Each load runs in a child process that a hang would end (SIGALRM), with the file made there.
TEST(BadCardFilesTest, WhatCannotBeOpenedFailsWithItsNameLeavesTheListAloneAndNeverWaits) {
    struct Case {
        const char* what;
        std::function<bool()> setUp;  // runs in the child, in the deck's folder
    };
    // A relative name is enough: the child starts in the current directory, which DeckFolder has
    // set.
    const QByteArray name = QFile::encodeName(kCardFileName);
    const Case cases[] = {
        {"missing", [] { return true; }},
        {"a directory", [&] { return ::mkdir(name, 0755) == 0; }},
        {"2 GiB or larger",
         [&] {
             // 0x80000000 is 2^31 bytes, one more than a signed 32-bit size can hold.
             const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             // Sparse: takes no disk space.
             return fd >= 0 && ::ftruncate(fd, 0x80000000LL) == 0 && ::close(fd) == 0;
         }},
        {"a FIFO nobody writes to", [&] { return ::mkfifo(name, 0644) == 0; }},
        {"a FIFO whose writer has written a deck",
         [&] {
             // Opening a FIFO for writing alone would wait for a reader; on Linux O_RDWR returns
             // at once. The descriptor is left open on purpose, so that the FIFO still has a
             // writer during the load and a read would find no end of file.
             const int writer = ::mkfifo(name, 0644) == 0 ? ::open(name, O_RDWR) : -1;
             return writer >= 0 && ::write(writer, "A\n", 2) == 2;
         }},
        {"a FIFO whose writer writes nothing",
         [&] { return ::mkfifo(name, 0644) == 0 && ::open(name, O_RDWR) >= 0; }},
        {"a link to an endless device", [&] { return ::symlink("/dev/zero", name) == 0; }},
        {"a link to a pipe that stays open",
         [&] {
             // The read end becomes standard input while the write end stays open, so reading
             // through the link would wait for data that never comes.
             int ends[2];
             return ::pipe(ends) == 0 && ::dup2(ends[0], 0) == 0 &&
                    ::symlink("/dev/stdin", name) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeckFolder folder;
        // A failed set-up has its own result, so it cannot be taken for a failed open.
        const std::optional<int> result =
            RunInChild([&] { return c.setUp() ? LoadInChild() : kSetUpFailed; }, 10);
        ASSERT_TRUE(result.has_value());
        EXPECT_NE(*result, -SIGALRM) << "the load hung";
        EXPECT_EQ(*result, kOpenFailedAndLeftTheListAlone);
    }
}

}  // namespace
