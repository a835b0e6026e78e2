#pragma once

#include <optional>

#include <QObject>

class QTableView;
class QWidget;

namespace auren {

class MeetingRowActionsView;

// Which meeting rows of a table show their action buttons: the row under
// the pointer, and the selected row when it is the only one selected. The
// pointer is followed through the table's viewport (mouse tracking) only
// while the table's window is the active one; rows keep their last state in
// an inactive window, and the pointer is read again when the window becomes
// active, the rows are rebuilt or the list scrolls. The actions cells are the
// actions column's cells the table keeps open (its index widgets).
class MeetingRowHover final : public QObject {
public:
    MeetingRowHover(QTableView& table, int actionsColumn);
    ~MeetingRowHover() override;
    MeetingRowHover(const MeetingRowHover&) = delete;
    MeetingRowHover& operator=(const MeetingRowHover&) = delete;

    // Whether a row shows its buttons: selected while exactly one row is
    // selected, else while the pointer is inside it.
    static bool reveals(bool selected, int selectedRows, bool pointerInside);
    // Lets the pointer's moves over a cell reach the viewport beneath it:
    // Qt drops a move at the first widget that does not track the mouse, so
    // the cell and everything in it track it (and ignore the moves).
    static void passMoves(QWidget& cell);

    // The row the pointer is inside, as last followed.
    std::optional<int> pointerRow() const noexcept { return pointerRow_; }
    // Shows or hides the buttons of every row.
    void revealActions();
    // The rows were rebuilt: every row starts with the pointer outside, then
    // the pointer is read again in an active window; the buttons follow.
    void rowsRebuilt();
    // The actions cell of a row; null for a row without one.
    MeetingRowActionsView* actionsCell(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool windowActive() const;
    // Reads where the pointer is, when the window is active.
    void readPointer();
    void setPointerRow(std::optional<int> row);

    // Whether the table is still whole (not being taken down).
    bool tableAlive() const;

    QTableView& table_;
    // The table and its viewport as plain widgets, for the events they
    // send while the table is taken down.
    QWidget* tableWidget_;
    QWidget* viewport_;
    int actionsColumn_;
    std::optional<int> pointerRow_;
};

}  // namespace auren
