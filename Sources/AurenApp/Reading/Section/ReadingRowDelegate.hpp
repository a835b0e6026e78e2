#pragma once

#include <functional>

#include <QStyledItemDelegate>

#include "AurenAppModel/Reading/Row/ReadingRowContent.hpp"
#include "AurenCore/Base/UUID.hpp"

namespace auren {

class ReadingListModel;

// The Reading list's rows: each row a reader acts on (its buttons, progress
// bar and seek bar) is a ReadingRowView, made as the row's persistent
// editor and filled from ReadingListModel whenever the row's data changes;
// the cell under it is painted as any (its selection; the model gives it no
// text). Keys pressed in a row go to the row's own widgets, as to any other
// widget.
// Main thread only.
class ReadingRowDelegate final : public QStyledItemDelegate {
public:
    ReadingRowDelegate(const ReadingListModel& model, QObject* parent);

    // Called with the reading's id and the action a row's user picked.
    std::function<void(const UUID&, const ReadingRowAction&)> onAction;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // A row writes nothing back: its choices leave through `onAction`.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    const ReadingListModel& model_;
};

}  // namespace auren
