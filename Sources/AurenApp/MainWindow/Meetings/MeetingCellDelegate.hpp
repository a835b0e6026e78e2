#pragma once

#include <QFont>
#include <QRect>

#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"

namespace auren {

// The Meetings table's item delegate. It draws the cells that only show
// text from the model's roles: a day group's heading (its title in a small
// semibold font, 4 pixels inside the row) and a meeting's When and
// Description texts (the list's small size, 4 pixels inside either side,
// cut at the end with an ellipsis), in the secondary text colour, the
// highlighted text colour while the row is selected. The other cells are
// widgets it keeps for reuse as its base does.
class MeetingCellDelegate final : public MeetingCellReuse {
public:
    explicit MeetingCellDelegate(QTableView& table);
    ~MeetingCellDelegate() override;

    // The font of a group's heading and of a text cell, from the list's font.
    static QFont groupFont(const QFont& list);
    static QFont textFont(const QFont& list);
    // Where a line of text in `font` goes in a cell: `left` and `right`
    // pixels inside its sides, one line high, centred vertically.
    static QRect lineRect(const QRect& cell, const QFont& font, int left, int right);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The font and the insets of a cell the delegate draws; false for one
    // it does not.
    static bool drawn(const QStyleOptionViewItem& option, const QModelIndex& index, QFont& font, int& left,
                      int& right);
};

}  // namespace auren
