#include "platform/ItemList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Exceptions.h"

namespace {

// An item is found by its block and its offset there, in 16 bits each: small items share
// blocks of 64 KiB; an item that does not fit one gets a block of its own, at offset 0.
constexpr std::size_t kBlockSize = std::size_t(1) << 16;
constexpr std::size_t kMaxBlocks = std::size_t(1) << 16;
constexpr std::size_t kMaxHeader = 5;

std::uint32_t BlockOf(std::uint32_t item) {
    return item >> 16;
}
std::uint32_t OffsetOf(std::uint32_t item) {
    return item & 0xFFFF;
}

bool IsLatin1(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
}

// The header: the length in characters, shifted left by one, with the low bit set for UTF-16;
// seven bits a byte, least significant first, the high bit marking that more follow.
char* WriteHeader(char* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

const char* ReadHeader(const char* in, std::uint64_t* value) {
    *value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        *value |= std::uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80) return in;
    }
}

}  // namespace

ItemList::ItemList(QObject* parent) : QAbstractListModel(parent) {}

ItemList::~ItemList() = default;

void ItemList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EStringListError(index);
}

QString ItemList::Text(std::uint32_t item) const {
    const char* at = blocks_[BlockOf(item)].bytes.get() + OffsetOf(item);
    std::uint64_t header = 0;
    at = ReadHeader(at, &header);
    const auto length = static_cast<qsizetype>(header >> 1);
    if ((header & 1) == 0) return QString::fromLatin1(at, length);
    QString text(length, Qt::Uninitialized);
    std::memcpy(text.data(), at, std::size_t(length) * sizeof(QChar));
    return text;
}

char* ItemList::Reserve(std::size_t bytes, std::uint32_t* item) {
    if (openBlock_ != SIZE_MAX && bytes <= kBlockSize - openBlockUsed_) {
        *item = std::uint32_t(openBlock_ << 16 | openBlockUsed_);
        char* at = blocks_[openBlock_].bytes.get() + openBlockUsed_;
        openBlockUsed_ += bytes;
        return at;
    }
    if (blocks_.size() >= kMaxBlocks) throw EOutOfResources();
    const std::size_t size = std::max(bytes, kBlockSize);
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size});
    const std::size_t block = blocks_.size() - 1;
    *item = std::uint32_t(block << 16);
    if (bytes < kBlockSize) {
        openBlock_ = block;
        openBlockUsed_ = bytes;
    }
    return blocks_[block].bytes.get();
}

std::uint32_t ItemList::Store(const QString& text) {
    const bool latin1 = IsLatin1(text);
    const auto length = static_cast<std::size_t>(text.size());
    const std::size_t textBytes = latin1 ? length : length * sizeof(QChar);
    char header[kMaxHeader + 5];
    const std::size_t headerBytes =
        WriteHeader(header, std::uint64_t(length) << 1 | !latin1) - header;
    std::uint32_t item = 0;
    char* at = Reserve(headerBytes + textBytes, &item);
    std::memcpy(at, header, headerBytes);
    at += headerBytes;
    if (latin1) {
        for (QChar c : text) *at++ = static_cast<char>(c.unicode());
    } else {
        std::memcpy(at, text.constData(), textBytes);
    }
    return item;
}

QString ItemList::Get(int index) const {
    CheckIndex(index);
    return Text(items_[index]);
}

void ItemList::Delete(int index) {
    CheckIndex(index);
    if (!Updating()) beginRemoveRows({}, index, index);
    items_.erase(items_.begin() + index);
    if (!Updating()) endRemoveRows();
}

void ItemList::Add(const QString& text) {
    if (Count() >= capacity_) throw EOutOfResources();
    std::uint32_t item = 0;
    try {
        item = Store(text);
        // Room for the reference before the view is told, so that nothing fails between.
        if (items_.size() == items_.capacity()) items_.reserve(items_.size() * 2 + 16);
    } catch (const std::bad_alloc&) {
        // Out of memory the list refuses the item, as a full one does; what it holds stays.
        throw EOutOfResources();
    }
    if (!Updating()) beginInsertRows({}, Count(), Count());
    items_.push_back(item);
    if (!Updating()) endInsertRows();
}

void ItemList::Clear() {
    if (!Updating()) beginResetModel();
    items_.clear();
    items_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    openBlock_ = SIZE_MAX;
    openBlockUsed_ = 0;
    if (!Updating()) endResetModel();
}

void ItemList::BeginUpdate() {
    if (updateCount_++ == 0) beginResetModel();
}

void ItemList::EndUpdate() {
    if (--updateCount_ == 0) endResetModel();
}

// A view lays out a list by asking for the index of every row; this answers without the
// virtual calls of the general check.
QModelIndex ItemList::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || row >= Count() || column != 0 || parent.isValid()) return {};
    return createIndex(row, column);
}

int ItemList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant ItemList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Text(items_[index.row()]);
    return {};
}
