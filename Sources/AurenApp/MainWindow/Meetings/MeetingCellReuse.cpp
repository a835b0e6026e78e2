/*
 * Keeps released table cells for later rows: destroyEditor files a cell under its object name, and
 * take removes it from that list and hands it out. Waiting cells are children of a hidden widget
 * owned by the table, so they are deleted with it.
 */
#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"

#include <QItemSelectionModel>
#include <QTableView>

namespace auren {

MeetingCellReuse::MeetingCellReuse(QTableView& table) : QStyledItemDelegate(&table), store_(new QWidget(&table)) {
    store_->hide();
}

MeetingCellReuse::~MeetingCellReuse() = default;

QWidget* MeetingCellReuse::take(const std::string& identifier) {
    const auto found = free_.find(identifier);
    if (found == free_.end() || found->second.empty()) return nullptr;
    QWidget* cell = found->second.back();
    found->second.pop_back();
    return cell;
}

std::size_t MeetingCellReuse::kept(const std::string& identifier) const {
    const auto found = free_.find(identifier);
    return found == free_.end() ? 0 : found->second.size();
}

// Clearing the text and its feature flag leaves the standard painting with background and
// selection only, so a subclass can draw the text its own way.
void MeetingCellReuse::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text.clear();
    option->features &= ~QStyleOptionViewItem::HasDisplay;
}

void MeetingCellReuse::followSelection(QTableView& table) {
    const QAbstractItemModel* model = table.model();
    const QItemSelectionModel* selection = table.selectionModel();
    if (model == nullptr || selection == nullptr) return;
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool selected = selection->isRowSelected(row, QModelIndex());
        for (int column = 0; column < model->columnCount(); ++column) {
            // Cells without a widget give null here and are passed over.
            if (auto* cell = dynamic_cast<IdentifiedCell*>(table.indexWidget(model->index(row, column)))) {
                cell->setEmphasized(selected);
            }
        }
    }
}

void MeetingCellReuse::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    const std::string identifier = editor->objectName().toStdString();
    auto* cell = dynamic_cast<IdentifiedCell*>(editor);
    // Only a cell with both the "meeting." prefix and the IdentifiedCell type is kept; any other
    // editor is disposed of in the standard way.
    if (identifier.rfind("meeting.", 0) != 0 || cell == nullptr) {
        QStyledItemDelegate::destroyEditor(editor, index);
        return;
    }
    // Called while the cell is still in its place in the table, before it is hidden and moved to
    // the store.
    cell->letGo();
    editor->hide();
    editor->setParent(store_);
    free_[identifier].push_back(editor);
}

}  // namespace auren
