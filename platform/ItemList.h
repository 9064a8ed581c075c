#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <limits>

// The items of a list box or combo box: an ordered, unsorted list of strings that a view
// shows. Updates nest; while one is open the view is not told of single changes and is
// refreshed once when the last update ends.
class ItemList : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ItemList(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EStringListError for a position that names no item.
    QString Get(int index) const;
    void Delete(int index);
    // Raises EOutOfResources when the list holds as many items as it can take.
    void Add(const QString& text);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

    // How many items the list takes; the platform's own limit unless a test sets one.
    void SetCapacity(int capacity) { capacity_ = capacity; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void CheckIndex(int index) const;
    bool Updating() const { return updateCount_ > 0; }

    QStringList items_;
    int updateCount_ = 0;
    int capacity_ = std::numeric_limits<int>::max();
};
