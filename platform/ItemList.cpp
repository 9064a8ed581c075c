#include "ItemList.h"

#include "Exceptions.h"

void ItemList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EStringListError(index);
}

QString ItemList::Get(int index) const {
    CheckIndex(index);
    return items_.at(index);
}

void ItemList::Delete(int index) {
    CheckIndex(index);
    if (!Updating()) beginRemoveRows({}, index, index);
    items_.removeAt(index);
    if (!Updating()) endRemoveRows();
}

void ItemList::Add(const QString& text) {
    if (Count() >= capacity_) throw EOutOfResources();
    if (!Updating()) beginInsertRows({}, Count(), Count());
    items_.append(text);
    if (!Updating()) endInsertRows();
}

void ItemList::Clear() {
    if (!Updating()) beginResetModel();
    items_.clear();
    if (!Updating()) endResetModel();
}

void ItemList::BeginUpdate() {
    if (updateCount_++ == 0) beginResetModel();
}

void ItemList::EndUpdate() {
    if (--updateCount_ == 0) endResetModel();
}

int ItemList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant ItemList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return items_.at(index.row());
    return {};
}
