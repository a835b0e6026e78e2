/*
 * Makes the button and ties its click to a row in createEditor, then leaves its text and state to
 * setEditorData, which reads them from the model.
 */
#include "AurenApp/MainWindow/People/SampleForgetDelegate.hpp"

#include <utility>

#include <QPushButton>

#include "AurenApp/MainWindow/People/PeopleTableModel.hpp"

namespace auren {

SampleForgetDelegate::SampleForgetDelegate(std::function<void(int row)> onForget, QObject* parent)
    : CellWidgetDelegate(parent), onForget_(std::move(onForget)) {}

SampleForgetDelegate::~SampleForgetDelegate() = default;

QWidget* SampleForgetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    // The row is fixed when the button is made, here and in the click handler, so both hold only
    // until the rows change.
    button->setProperty("row", index.row());
    // Queued: the change's rows are made again, this button with them.
    connect(
        button, &QPushButton::clicked, this,
        [this, row = index.row()] {
            if (onForget_) onForget_(row);
        },
        Qt::QueuedConnection);
    return button;
}

void SampleForgetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The cast relies on createEditor, which returns nothing but a QPushButton.
    auto* button = static_cast<QPushButton*>(editor);
    button->setText(index.data(Qt::DisplayRole).toString());
    button->setToolTip(index.data(Qt::ToolTipRole).toString());
    button->setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
    // A disabled button emits no click, so such a cell cannot reach onForget_.
    button->setEnabled(index.data(PeopleTableModel::enabledRole).toBool());
}

}  // namespace auren
