#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// The items of a list box or combo box: an ordered, unsorted list of strings that a view
// shows. Updates nest; while one is open the view is not told of single changes and is
// refreshed once when the last update ends.
//
// A deck may hold a million cards, so the texts are not kept as a string each: they are packed
// one after another into blocks of memory, in Latin-1 where every character allows it and in
// UTF-16 otherwise, behind a short length header, and an item is a 4-byte reference into that
// pool. A string is made only when an item is asked for. Deleting an item leaves its bytes in
// the pool until the list is cleared, so the pool never holds more than the list was given.
class ItemList : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ItemList(QObject* parent = nullptr);
    ~ItemList() override;

    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EStringListError for a position that names no item.
    QString Get(int index) const;
    void Delete(int index);
    // Raises EOutOfResources when the list holds as many items, or as much text, as it can take,
    // or when memory runs out; the list is then as it was.
    void Add(const QString& text);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

    // How many items the list takes; the platform's own limit unless a test sets one.
    void SetCapacity(int capacity) { capacity_ = capacity; }

    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void CheckIndex(int index) const;
    bool Updating() const { return updateCount_ > 0; }
    QString Text(std::uint32_t item) const;
    std::uint32_t Store(const QString& text);
    char* Reserve(std::size_t bytes, std::uint32_t* item);

    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::size_t openBlockUsed_ = 0;     // bytes taken in the last small-item block
    std::size_t openBlock_ = SIZE_MAX;  // index of that block, if any
    std::vector<std::uint32_t> items_;  // block index << 16 | offset in the block
    int updateCount_ = 0;
    int capacity_ = std::numeric_limits<int>::max();
};
