#include "AurenApp/MainWindow/People/PeopleTableModel.hpp"

namespace auren {

PeopleTableModel::PeopleTableModel(std::vector<std::string> titles, std::function<int()> rows,
                                   std::function<std::string(int, int)> text, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)), rows_(std::move(rows)), text_(std::move(text)) {}

PeopleTableModel::~PeopleTableModel() = default;

void PeopleTableModel::reload() {
    beginResetModel();
    endResetModel();
}

int PeopleTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_(); }

int PeopleTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant PeopleTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    if (index.row() >= rows_()) return QString();
    return QString::fromStdString(text_(index.row(), index.column()));
}

QVariant PeopleTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || static_cast<std::size_t>(section) >= titles_.size()) return {};
    return QString::fromStdString(titles_[static_cast<std::size_t>(section)]);
}

}  // namespace auren
