#include "tests/support/reading/CardFileTesting.h"

#include "platform/Exceptions.h"
#include "platform/ItemList.h"
#include "reading/CardListFile.h"

QString LoadFailure(ItemList& list) {
    try {
        LoadCardList(kCardFileName, list);
    } catch (const EFOpenError& error) {
        return error.Message();
    }
    return {};
}

ViewSignals::ViewSignals(ItemList& list) {
    QObject::connect(&list, &QAbstractItemModel::modelReset, &context_, [this] { ++resets; });
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, &context_, [this] { ++insertions; });
}
