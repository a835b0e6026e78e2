/*
 * Answers a table view's queries by calling the functions it was given, and keeps only the column
 * titles itself.
 */
#include "AurenApp/MainWindow/People/PeopleTableModel.hpp"

namespace auren {

PeopleTableModel::PeopleTableModel(std::vector<std::string> titles, std::function<int()> rows,
                                   std::function<PeopleCells::Cell(int, int)> cell, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)), rows_(std::move(rows)), cell_(std::move(cell)) {}

PeopleTableModel::~PeopleTableModel() = default;

// An empty reset is enough: no rows are cached here, so the view drops what it knew and asks rows_
// and cell_ anew.
void PeopleTableModel::reload() {
    beginResetModel();
    endResetModel();
}

int PeopleTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_(); }

int PeopleTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant PeopleTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Other roles are turned away before cell_ is called, so a font or colour query does not build
    // a cell.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole && role != enabledRole) {
        return {};
    }
    // The row count is asked again because the list behind rows_ may have shrunk since the index
    // was made.
    const PeopleCells::Cell cell = index.row() < rows_() ? cell_(index.row(), index.column()) : PeopleCells::Cell{};
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(cell.text);
        case Qt::ToolTipRole: return QString::fromStdString(cell.toolTip);
        case Qt::AccessibleTextRole: return QString::fromStdString(cell.accessibleText);
        case enabledRole: return cell.enabled;
        default: return {};
    }
}

QVariant PeopleTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || static_cast<std::size_t>(section) >= titles_.size()) return {};
    return QString::fromStdString(titles_[static_cast<std::size_t>(section)]);
}

}  // namespace auren
