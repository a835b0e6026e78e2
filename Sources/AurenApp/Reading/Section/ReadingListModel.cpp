/*
 * Holds the list's entries and announces their changes to the views, while the rest of a row's
 * content is fetched through input_ on each call.
 */
#include "AurenApp/Reading/Section/ReadingListModel.hpp"

#include <utility>

namespace auren {

ReadingListModel::ReadingListModel(Input input, QObject* parent)
    : QAbstractTableModel(parent), input_(std::move(input)) {}

// A valid parent means a cell, and cells of a flat table have no children, hence 0.
int ReadingListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int ReadingListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant ReadingListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::AccessibleTextRole || !index.isValid() || index.row() >= rowCount()) return {};
    const ReadingEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    const ReadingRowContent content = ReadingRowContent::of(input(index.row()));
    return QString::fromStdString(entry.title + ", " + entry.source.label() + ", " + content.status);
}

void ReadingListModel::reset(std::vector<ReadingEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

// The entry is stored before the signal, since views may read the row as soon as they hear of it.
// A row out of range is ignored.
void ReadingListModel::replace(int row, ReadingEntry entry) {
    if (row < 0 || row >= rowCount()) return;
    entries_[static_cast<std::size_t>(row)] = std::move(entry);
    refresh(row);
}

void ReadingListModel::refresh(int row) {
    if (row < 0 || row >= rowCount()) return;
    const QModelIndex changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed);
}

// Unlike replace, a row out of range throws here, through at().
ReadingRowInput ReadingListModel::input(int row) const {
    return input_(entries_.at(static_cast<std::size_t>(row)));
}

}  // namespace auren
