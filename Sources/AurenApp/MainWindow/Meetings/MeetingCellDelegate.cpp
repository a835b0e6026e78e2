/*
 * Splits the Meetings table's cells into two sorts: text painted straight from the model's roles,
 * and widgets made by createEditor and filled by setEditorData. The private drawn function decides
 * which cells are painted, and both paint and sizeHint ask it, so measuring and drawing agree on
 * font and insets. The cells it turns down include the name and actions cells of meeting rows,
 * which are the ones createEditor covers. The base class paints what lies behind the text and
 * keeps released cells for reuse.
 */
#include "AurenApp/MainWindow/Meetings/MeetingCellDelegate.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowHover.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"

namespace auren {

namespace {

QPalette::ColorGroup meetingCellColorGroup(const QStyleOptionViewItem& option) {
    // Tested first, so a disabled cell in the active window still gets the disabled colours.
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

// Starts from the table's own font, with the application's as fallback when the option names no
// widget, so the scaled sizes follow the list.
QFont meetingListFont(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? option.widget->font() : QApplication::font();
}

}  // namespace

MeetingCellDelegate::MeetingCellDelegate(QTableView& table) : MeetingCellReuse(table) {}

MeetingCellDelegate::~MeetingCellDelegate() = default;

// With a 13 point list font a heading gets 11 points, and textFont below gives 12.
QFont MeetingCellDelegate::groupFont(const QFont& list) {
    QFont small = list;
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    small.setWeight(QFont::DemiBold);
    return small;
}

QFont MeetingCellDelegate::textFont(const QFont& list) {
    QFont small = list;
    small.setPointSizeF(small.pointSizeF() * 12.0 / 13.0);
    return small;
}

// A cell of 100 by 30 at the origin, with insets of 4 and a font 16 high, gives x 4, y 7, width 92
// and height 16. The height is capped at the cell's, so the line does not start above a cell that
// is too short for it.
QRect MeetingCellDelegate::lineRect(const QRect& cell, const QFont& font, int left, int right) {
    const QRect inside = cell.adjusted(left, 0, -right, 0);
    const int height = std::min(QFontMetrics(font).height(), inside.height());
    return QRect(inside.x(), inside.y() + (inside.height() - height) / 2, inside.width(), height);
}

// Writes the font and insets only when it returns true. A group row has its heading in the name
// column alone, so its other columns are turned down before the meeting columns are considered.
bool MeetingCellDelegate::drawn(const QStyleOptionViewItem& option, const QModelIndex& index, QFont& font, int& left,
                                int& right) {
    if (!index.isValid()) return false;
    if (index.data(MeetingTableModel::groupRole).toBool()) {
        if (index.column() != MeetingGridColumn::name) return false;
        font = groupFont(meetingListFont(option));
        left = 4;
        right = 0;
        return true;
    }
    if (index.column() != MeetingGridColumn::when && index.column() != MeetingGridColumn::description) return false;
    font = textFont(meetingListFont(option));
    left = 4;
    right = 4;
    return true;
}

void MeetingCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The base must paint first: it draws the background and selection with the text removed, and
    // the text below goes on top.
    MeetingCellReuse::paint(painter, option, index);
    QFont font;
    int left = 0;
    int right = 0;
    if (!drawn(option, index, font, left, right)) return;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const QRect line = lineRect(option.rect, font, left, right);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The view uses one painter for many cells, so the font and pen set here must not carry over
    // to the next.
    painter->save();
    painter->setFont(font);
    painter->setPen(option.palette.color(meetingCellColorGroup(option),
                                         selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, line.width()));
    painter->restore();
}

// Measures the whole text, not the shortened one: text 80 pixels wide in a When cell asks for 88.
QSize MeetingCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QFont font;
    int left = 0;
    int right = 0;
    if (!drawn(option, index, font, left, right)) return MeetingCellReuse::sizeHint(option, index);
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + left + right, metrics.height());
}

QWidget* MeetingCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!index.isValid() || index.data(MeetingTableModel::groupRole).toBool()) return nullptr;
    // The view passes its viewport as the parent, so the table is one level further up; with any
    // other parent no cell is made.
    auto* table = qobject_cast<QTableView*>(parent == nullptr ? nullptr : parent->parentWidget());
    if (table == nullptr) return nullptr;
    QWidget* made = nullptr;
    switch (index.column()) {
        case MeetingGridColumn::name:
            made = MeetingGridColumn{MeetingGridColumn::name}.cell<MeetingRowView>(*table);
            break;
        case MeetingGridColumn::actions:
            made = MeetingGridColumn{MeetingGridColumn::actions}.cell<MeetingRowActionsView>(*table);
            break;
        default:
            return nullptr;
    }
    // A reused cell is still a child of the hidden store, so it has to move to the viewport before
    // the table can show it.
    made->setParent(parent);
    MeetingRowHover::passMoves(*made);
    return made;
}

// The editor's type, not the column, selects how it is filled. This also runs for reused cells, so
// whatever depends on the row must be set again here.
void MeetingCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* name = dynamic_cast<MeetingRowView*>(editor)) {
        name->show(index.data(MeetingTableModel::contentRole).value<MeetingRowContent>());
        MeetingRowHover::passMoves(*name);
        return;
    }
    auto* actions = dynamic_cast<MeetingRowActionsView*>(editor);
    if (actions == nullptr) return;
    actions->enabled = MeetingTableModel::actionsOf(index.data(MeetingTableModel::actionsRole).toInt());
    actions->openButton()->setEnabled(actions->enabled.contains(MeetingRowActionsView::Kind::open));
    actions->start()->setText(index.data(MeetingTableModel::startRole).toString());
    const QString title = index.siblingAtColumn(MeetingGridColumn::name).data().toString();
    actions->openButton()->setAccessibleName(QStringLiteral("Open ") + title);
    actions->moreButton()->setAccessibleName(QStringLiteral("More actions for ") + title);
    // The closure holds copies of the handler and the session ID, so it stays tied to this meeting
    // even if rows move. A handler assigned to onRowAction later reaches a cell only when the cell
    // is filled again.
    actions->onAction = [act = onRowAction,
                         id = index.data(MeetingTableModel::sessionRole).toString().toStdString()](
                            MeetingRowActionsView::Kind kind) {
        if (act) act(kind, id);
    };
    actions->showRevealed();
}

// Overridden as empty because the standard delegate would write the editor's user property into
// the model.
void MeetingCellDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

// The standard filter treats Tab, Enter, Escape and loss of focus as a reason to commit or close
// an editor. Returning false passes the event on to the cell, which has to stay open.
bool MeetingCellDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (dynamic_cast<IdentifiedCell*>(watched) != nullptr) return false;
    return MeetingCellReuse::eventFilter(watched, event);
}

}  // namespace auren
