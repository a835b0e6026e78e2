#pragma once

#include <functional>
#include <string>

#include <QFont>
#include <QRect>

#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingRowActions.hpp"

namespace auren {

// The Meetings table's item delegate. It draws the cells that only show
// text from the model's roles: a day group's heading (its title in a small
// semibold font, 4 pixels inside the row) and a meeting's When and
// Description texts (the list's small size, 4 pixels inside either side,
// cut at the end with an ellipsis), in the secondary text colour, the
// highlighted text colour while the row is selected. A meeting's name cell
// (MeetingRowView: the title, badges and progress, the rename field) and its
// actions cell (MeetingRowActionsView) are real widgets, which the delegate
// makes as the cells' editors, a kept one of the store when there is one,
// and fills from the model's roles; the table keeps them open (persistent
// editors). The
// cells it makes keep their own keys and focus: none of them closes or
// commits as an editor does.
class MeetingCellDelegate final : public MeetingCellReuse {
public:
    explicit MeetingCellDelegate(QTableView& table);
    ~MeetingCellDelegate() override;

    // What a row's button does, for the row's session ID; set by the pane.
    std::function<void(MeetingRowActions::Button, const std::string& sessionID)> onRowAction;

    // The font of a group's heading and of a text cell, from the list's font.
    static QFont groupFont(const QFont& list);
    static QFont textFont(const QFont& list);
    // Where a line of text in `font` goes in a cell: `left` and `right`
    // pixels inside its sides, one line high, centred vertically.
    static QRect lineRect(const QRect& cell, const QFont& font, int left, int right);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A name or an actions cell for a meeting's row; none for any other cell.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Fills a name cell with the row's content; an actions cell with the
    // enabled buttons, the Open button's state, the short start, the
    // buttons' accessible names (with the meeting's title) and what a button
    // does (for the row's meeting).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The cells change nothing in the model.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The font and the insets of a cell the delegate draws; false for one
    // it does not.
    static bool drawn(const QStyleOptionViewItem& option, const QModelIndex& index, QFont& font, int& left,
                      int& right);
};

}  // namespace auren
