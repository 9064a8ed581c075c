#pragma once

#include <QByteArray>
#include <QString>

class ItemList;

// Replaces the items of list with the lines of the card file fileName, looked up from the
// current directory, in file order. Lines end at CR, LF or CR LF; a NUL ends the cards.
// The file is text in code page 932 unless a byte-order mark or its UTF-8 content says
// otherwise.
// Raises EFOpenError naming fileName when the file cannot be opened (missing, not permitted,
// not a regular file, 2 GiB or larger, or held for writing by another program under a lock);
// the list is then untouched. Raises EOutOfResources when the list is full; the cards added
// until then stay. The list's view is refreshed once.
void LoadCardList(const QString& fileName, ItemList& list);

// The second half of LoadCardList, for bytes already read: replaces the items of list with the
// cards of bytes, decoded and split as a card file's content is. Raises EOutOfResources as
// LoadCardList does.
void LoadCardListFromBytes(QByteArray bytes, ItemList& list);
