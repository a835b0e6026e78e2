/*
 * Tracks the row under the pointer and shows or hides the buttons of the rows to match. Mouse
 * moves, leaving the viewport, scrolling and window activation lead to `setPointerRow`, which
 * updates the cells only when the row differs. `revealActions` combines that row with the table's
 * selection; a selection change is not watched here, so it needs a call from outside, as does a
 * rebuild through `rowsRebuilt`.
 */
#include "AurenApp/MainWindow/Meetings/MeetingRowHover.hpp"

#include <set>

#include <QCursor>
#include <QEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWindow>

#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"

namespace auren {

MeetingRowHover::MeetingRowHover(QTableView& table, int actionsColumn)
    : QObject(&table), table_(table), tableWidget_(&table), viewport_(table.viewport()), actionsColumn_(actionsColumn) {
    table_.viewport()->setMouseTracking(true);
    table_.viewport()->installEventFilter(this);
    table_.installEventFilter(this);
    // Scrolling moves the rows under a resting pointer without any mouse move, so the row has to
    // be read again.
    connect(table_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { readPointer(); });
}

MeetingRowHover::~MeetingRowHover() = default;

bool MeetingRowHover::reveals(bool selected, int selectedRows, bool pointerInside) {
    // With three rows selected, a selected row shows its buttons only under the pointer; with one,
    // it shows them wherever the pointer is.
    if (selected && selectedRows == 1) return true;
    return pointerInside;
}

void MeetingRowHover::passMoves(QWidget& cell) {
    cell.setMouseTracking(true);
    // Reaches only the widgets that exist now; those added to the cell later need another call.
    for (QWidget* inner : cell.findChildren<QWidget*>()) inner->setMouseTracking(true);
}

MeetingRowActionsView* MeetingRowHover::actionsCell(int row) const {
    const QAbstractItemModel* model = table_.model();
    if (model == nullptr || row < 0 || row >= model->rowCount()) return nullptr;
    return dynamic_cast<MeetingRowActionsView*>(table_.indexWidget(model->index(row, actionsColumn_)));
}

void MeetingRowHover::revealActions() {
    const QAbstractItemModel* model = table_.model();
    if (model == nullptr) return;
    std::set<int> selected;
    if (const QItemSelectionModel* selection = table_.selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows()) selected.insert(index.row());
    }
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row) {
        MeetingRowActionsView* cell = actionsCell(row);
        if (cell == nullptr) continue;
        const bool isSelected = selected.contains(row);
        // An empty `pointerRow_` equals no row number, so without a pointer row only the selection
        // counts.
        cell->revealed = reveals(isSelected, static_cast<int>(selected.size()), pointerRow_ == row);
        cell->showRevealed();
    }
}

void MeetingRowHover::rowsRebuilt() {
    // Cleared directly, as the old number may now mean another row. `readPointer` may change
    // nothing, for instance in an inactive window, so the new cells get their state from the
    // explicit call at the end.
    pointerRow_.reset();
    readPointer();
    revealActions();
}

bool MeetingRowHover::windowActive() const {
    const QWidget* window = table_.window();
    const QWindow* handle = window == nullptr ? nullptr : window->windowHandle();
    // A window has no handle before its native window is created; it then counts as inactive.
    return handle != nullptr && handle->isActive();
}

void MeetingRowHover::readPointer() {
    // Returning without clearing the row is what lets an inactive window keep its last look.
    if (!windowActive()) return;
    const QWidget* viewport = table_.viewport();
    const QPoint at = viewport->mapFromGlobal(QCursor::pos());
    if (!viewport->isVisible() || !viewport->rect().contains(at)) {
        setPointerRow(std::nullopt);
        return;
    }
    const int row = table_.rowAt(at.y());
    // `rowAt` gives -1 in the empty space below the last row, which counts as no row.
    setPointerRow(row < 0 ? std::nullopt : std::optional<int>(row));
}

void MeetingRowHover::setPointerRow(std::optional<int> row) {
    if (row == pointerRow_) return;
    pointerRow_ = row;
    revealActions();
}

// Once the `QTableView` destructor has run, the object is only a plainer widget and the cast gives
// null. Events sent during the rest of the teardown then stop before `table_` is used.
bool MeetingRowHover::tableAlive() const { return dynamic_cast<QTableView*>(tableWidget_) != nullptr; }

bool MeetingRowHover::eventFilter(QObject* watched, QEvent* event) {
    if (!tableAlive()) return false;
    if (watched == viewport_) {
        switch (event->type()) {
        case QEvent::MouseMove:
            if (windowActive()) {
                const int row = table_.rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
                setPointerRow(row < 0 ? std::nullopt : std::optional<int>(row));
            }
            break;
        case QEvent::Leave:
            // Leaving is not taken as being outside: the position is read again and decides.
            if (windowActive()) readPointer();
            break;
        default:
            break;
        }
    } else if (watched == tableWidget_ && event->type() == QEvent::WindowActivate) {
        readPointer();
    }
    // The base class returns false, so the events are only observed and still reach the table.
    return QObject::eventFilter(watched, event);
}

}  // namespace auren
