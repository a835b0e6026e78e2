#pragma once

#include <map>
#include <string>
#include <vector>

#include <QStyledItemDelegate>

class QTableView;

namespace auren {

// A cell of the Meetings table, made for one column under that column's
// identifier ("meeting." and the column's name, its object name) and reused
// for other rows of the same kind.
class IdentifiedCell {
public:
    virtual ~IdentifiedCell() = default;
    // Forgets what the previous row put in; called before the cell is used
    // again.
    virtual void prepareForReuse() {}
    // The table lets go of the cell (its rows are rebuilt); called before it
    // is hidden and kept for reuse.
    virtual void letGo() {}
    // Follows the selected look of its row (the highlighted text colour).
    virtual void setEmphasized(bool) {}
};

// The base of the Meetings table's item delegate: it paints as the standard
// one but for the text, and keeps the cells the table lets go of (when its rows are rebuilt) under
// their identifiers instead of deleting them, so the next rows reuse them.
// A cell handed out again is hidden until the table places it.
class MeetingCellReuse : public QStyledItemDelegate {
public:
    explicit MeetingCellReuse(QTableView& table);
    ~MeetingCellReuse() override;

    // A kept cell of that identifier, taken out of the store (still hidden
    // and unplaced); null when none is kept.
    QWidget* take(const std::string& identifier);
    // How many cells of that identifier are kept.
    std::size_t kept(const std::string& identifier) const;

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // Every placed cell of the table takes the selected look of its row
    // exactly while the row is selected.
    static void followSelection(QTableView& table);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The parent of the kept cells, hidden.
    QWidget* store_;
    mutable std::map<std::string, std::vector<QWidget*>> free_;
};

}  // namespace auren
