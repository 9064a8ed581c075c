#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Exceptions.h"
#include "ItemList.h"

namespace {

TEST(ItemList, PositionsThatNameNoItemRaiseTheListIndexError) {
    ItemList list;
    list.Add(QStringLiteral("a"));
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
    EXPECT_EQ(list.Count(), 1);
}

TEST(ItemList, NestedUpdatesRefreshTheViewOnceAtTheEnd) {
    ItemList list;
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&list, &QAbstractItemModel::rowsInserted);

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

}  // namespace
