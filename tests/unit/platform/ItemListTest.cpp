/*
 * Exercises ItemList both as a store of texts and as the Qt model that a view reads through
 * rowCount, index and data. The tests fix when the view hears of changes, which exceptions a bad
 * position and a full list raise, and that the items already held survive a failed addition. The
 * memory test fills its list in a child process, so that the address space limit does not touch
 * the test program itself.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/ItemList.h"
#include "tests/support/testing/Processes.h"
#include "tests/support/testing/TestSupport.h"

namespace {

TEST(ItemList, PositionsThatNameNoItemRaiseTheListIndexError) {
    ItemList list;
    list.Add(QStringLiteral("a"));
    // With one item only position 0 is valid, so -1 and 1 are the nearest wrong ones on either
    // side.
    for (int index : {-1, 1}) {
        try {
            list.Get(index);
            ADD_FAILURE() << "no error for " << index;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
        }
        EXPECT_THROW(list.Delete(index), EStringListError);
    }
    // The refused deletions must not have removed the one item.
    EXPECT_EQ(list.Count(), 1);
}

TEST(ItemList, NestedUpdatesRefreshTheViewOnceAtTheEnd) {
    ItemList list;
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&list, &QAbstractItemModel::rowsInserted);

    // Two BeginUpdate calls need two EndUpdate calls: after the first the list is still in an
    // update, so no reset may have come yet. The additions made inside must not show as insertions
    // either, since the one reset covers them.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Clear();
    list.Add(QStringLiteral("a"));
    list.Add(QStringLiteral("b"));
    list.EndUpdate();
    EXPECT_EQ(resets.count(), 0);
    list.EndUpdate();

    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(list.rowCount(), 2);

    list.Add(QStringLiteral("c"));  // outside an update the view hears of each change
    // Removes "a" and leaves "b", "c", so row 1 below is "c".
    list.Delete(0);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(list.Get(0), QStringLiteral("b"));
    EXPECT_EQ(list.data(list.index(1), Qt::DisplayRole).toString(), QStringLiteral("c"));
}

TEST(ItemList, RefusesItemsBeyondItsCapacityAndKeepsThoseItHas) {
    ItemList list;
    list.SetCapacity(2);
    list.Add(QStringLiteral("a"));
    list.Add(QStringLiteral("b"));
    try {
        list.Add(QStringLiteral("c"));
        FAIL() << "capacity not enforced";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("行を挿入できません"));
    }
    EXPECT_EQ(list.Count(), 2);
}

TEST(ItemList, KeepsEveryTextExactlyThroughAddsAndDeletesOfManyItems) {
    // Two unpaired surrogates with a letter between them are not valid UTF-16; storage that went
    // through a converting encoding would lose them.
    const QString surrogates = QString(QChar(0xD800)) + QStringLiteral("a") + QChar(0xDC00);
    const QStringList texts = {
        QString(),
        QStringLiteral("card 1"),
        QStringLiteral("café \t\x1a"),
        QStringLiteral("あきのたの　かりおのいおの"),
        QStringLiteral("ｱｷﾉﾀﾉ 秋の田の 🎴"),
        surrogates,
        QString(70000, QChar(u'x')),   // larger than a block of the pool, in Latin-1
        QString(40000, QChar(u'か')),  // larger than a block, in UTF-16
        QString(QChar(u'\0')) + QStringLiteral("after a NUL"),
    };
    ItemList list;
    QStringList expected;
    // Enough items to fill many blocks, with the odd ones in between.
    for (int i = 0; i < 30000; ++i) {
        // The first nine items of each thousand come from texts and the others are numbered, so
        // the two oversized texts turn up 30 times each among small ones.
        const QString text =
            i % 1000 < texts.size() ? texts.at(i % 1000) : QStringLiteral("card %1").arg(i);
        list.Add(text);
        expected << text;
    }
    // Each position counts in the list as the deletions before it left it: once 15000 and 0 are
    // gone, 29,998 items remain and 29997 is the last.
    for (const int index : {15000, 0, 29997, 1}) {
        list.Delete(index);
        expected.removeAt(index);
    }
    ASSERT_EQ(list.Count(), expected.size());
    for (int i = 0; i < list.Count(); ++i) {
        ASSERT_EQ(list.Get(i), expected.at(i)) << i;
        ASSERT_EQ(list.data(list.index(i), Qt::DisplayRole).toString(), expected.at(i)) << i;
    }
    // Count() is one past the last row, and a list has no column 1.
    EXPECT_FALSE(list.index(list.Count()).isValid());
    EXPECT_FALSE(list.index(0, 1).isValid());

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Add(texts.at(3));
    EXPECT_EQ(list.Get(0), texts.at(3));
}

TEST(ItemList, RunningOutOfMemoryIsTheOutOfResourcesErrorAndKeepsTheItems) {
    if (kAddressSanitizer) GTEST_SKIP() << "no address space limit under AddressSanitizer";
    const QString outcome = InChildWithMemoryLimit(std::size_t(64) << 20, [] {
        // The number at the front makes each text different, so a lost or swapped item shows.
        const auto text = [](int i) { return QString::number(i).leftJustified(1000, u'.'); };
        ItemList list;
        // Held while the list fills up; the check allocates strings too and would fail if the list
        // had taken the last of the memory.
        auto reserve = std::make_unique<std::vector<char>>(std::size_t(8) << 20, 'x');
        QString failure = QStringLiteral("no failure");
        try {
            // Has no end condition: only the exception leaves the loop.
            for (int i = 0;; ++i) list.Add(text(i));
        } catch (...) {
            failure = CurrentExceptionText();
        }
        reserve.reset();  // room to check the items with
        // An empty list counts as lost, so a failure at the very first Add cannot pass.
        bool intact = list.Count() > 0;
        for (int i = 0; i < list.Count() && intact; ++i) intact = list.Get(i) == text(i);
        return failure + (intact ? QStringLiteral("; items intact") : QStringLiteral("; lost"));
    });
    EXPECT_EQ(outcome, QStringLiteral("EOutOfResources: 行を挿入できません; items intact"));
}

}  // namespace
