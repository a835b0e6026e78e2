#include "AurenApp/Reading/Section/ReadingListModel.hpp"

namespace auren {

int ReadingListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ReadingListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant ReadingListModel::data(const QModelIndex&, int) const { return {}; }

void ReadingListModel::reset(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

}  // namespace auren
