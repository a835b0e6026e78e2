/*
 * Puts a live ReadingRowView on a list row as its editor, fills it from the model given at
 * construction, and sends the row's actions out through `onAction`.
 */
#include "AurenApp/Reading/Section/ReadingRowDelegate.hpp"

#include <QPointer>

#include "AurenApp/Reading/Row/ReadingRowView.hpp"
#include "AurenApp/Reading/Section/ReadingListModel.hpp"

namespace auren {

ReadingRowDelegate::ReadingRowDelegate(const ReadingListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QWidget* ReadingRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* view = new ReadingRowView("readingRow", parent);
    // `parent` owns the view, not this delegate, so a row may outlive it; the guarded pointer then
    // drops the action.
    const QPointer<const ReadingRowDelegate> weak(this);
    view->onAction = [weak](const UUID& id, const ReadingRowAction& action) {
        if (weak && weak->onAction) weak->onAction(id, action);
    };
    return view;
}

void ReadingRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* view = dynamic_cast<ReadingRowView*>(editor);
    if (view == nullptr || !index.isValid() || index.row() >= model_.rowCount()) return;
    view->show(model_.input(index.row()));
}

void ReadingRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

// The inherited filter would take Tab, Return, Escape and loss of focus as reasons to commit or
// close the editor.
bool ReadingRowDelegate::eventFilter(QObject*, QEvent*) { return false; }

}  // namespace auren
