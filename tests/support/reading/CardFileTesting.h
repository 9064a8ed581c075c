#pragma once

// What the tests of the card file reader share: the file's name, the failure to open it, and
// what a list's view is told while a load runs.

#include <QObject>
#include <QString>

class ItemList;

inline const QString kCardFileName = QStringLiteral("karuta.txt");
inline const QString kOpenFailure = QStringLiteral("ファイル karuta.txt は開けません");

// Loads karuta.txt from the current directory into list; gives the open failure's message, or
// a null string when the file loaded.
QString LoadFailure(ItemList& list);

// What the list's view was told while a load ran.
class ViewSignals {
public:
    explicit ViewSignals(ItemList& list);
    int resets = 0;
    int insertions = 0;

private:
    QObject context_;
};
