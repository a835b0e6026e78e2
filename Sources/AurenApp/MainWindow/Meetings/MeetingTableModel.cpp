/*
 * Serves a vector of prepared lines to Qt's table view. `reset` swaps the whole vector, and
 * `data`, `flags` and `headerData` only look values up in it by row, column and role. A line is
 * either a group heading, with text in the first column alone, or a meeting, whose columns each
 * answer their own roles. A set of buttons travels through a QVariant as an int, packed by
 * `actionBits` and unpacked by `actionsOf`.
 */
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"

#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"

#include <QString>

namespace auren {

namespace {

QString meetingTableText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

MeetingTableModel::MeetingTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int MeetingTableModel::actionBits(const std::set<MeetingRowActions::Button>& buttons) {
    int bits = 0;
    // Each button sets the bit at its enum value: buttons with the values 0 and 2 give 1 | 4 = 5.
    for (const auto button : buttons) bits |= 1 << static_cast<int>(button);
    return bits;
}

std::set<MeetingRowActions::Button> MeetingTableModel::actionsOf(int bits) {
    std::set<MeetingRowActions::Button> buttons;
    // The buttons are tried one by one, so one missing from this list would be lost on the way
    // back from the bits.
    for (const auto button : {MeetingRowActions::Button::open, MeetingRowActions::Button::view,
                              MeetingRowActions::Button::copyPath, MeetingRowActions::Button::deleteAudio,
                              MeetingRowActions::Button::deleteMeeting}) {
        if ((bits & (1 << static_cast<int>(button))) != 0) buttons.insert(button);
    }
    return buttons;
}

void MeetingTableModel::reset(std::vector<Line> lines) {
    // A reset makes attached views drop their selection and current index, so whoever calls this
    // has to restore them.
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

int MeetingTableModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children; a valid parent therefore has no rows.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int MeetingTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant MeetingTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Line& line = lines_[static_cast<std::size_t>(index.row())];
    // Answered before the column is looked at, so any cell of a row can be asked whether it is a
    // heading.
    if (role == groupRole) return line.group;
    if (line.group) {
        if (index.column() != name) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return meetingTableText(line.name);
        return {};
    }
    switch (index.column()) {
        case name:
            if (role == Qt::DisplayRole) return meetingTableText(line.name);
            if (role == Qt::ToolTipRole && !line.nameTip.empty()) return meetingTableText(line.nameTip);
            if (role == contentRole) return QVariant::fromValue(line.content);
            return {};
        case when:
        case description: {
            const std::string& text = index.column() == when ? line.when : line.description;
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return meetingTableText(text);
            if (role != Qt::ToolTipRole) return {};
            // A description with its own tip shows that one. The When column, and a description
            // without a tip, repeat the cell's text, and an empty text gives no tip.
            const std::string& tip = index.column() == description && !line.descriptionTip.empty() ? line.descriptionTip : text;
            if (tip.empty()) return {};
            return meetingTableText(tip);
        }
        case actions:
            if (role == sessionRole) return meetingTableText(line.sessionID);
            if (role == actionsRole) return actionBits(line.actions);
            if (role == startRole) return meetingTableText(line.start);
            return {};
        default:
            return {};
    }
}

Qt::ItemFlags MeetingTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return Qt::NoItemFlags;
    if (lines_[static_cast<std::size_t>(index.row())].group) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant MeetingTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == MeetingGridColumn::identifierRole) {
        if (section < 0 || section >= columnCount_) return {};
        // The cast needs `Column` and `MeetingGridColumn::Kind` to number the columns alike;
        // reordering one without the other gives sections the wrong identifiers.
        return QString::fromStdString(MeetingGridColumn{static_cast<MeetingGridColumn::Kind>(section)}.identifier());
    }
    if (role != Qt::DisplayRole) return {};
    switch (section) {
        case name: return QStringLiteral("Name");
        case when: return QStringLiteral("When");
        case description: return QStringLiteral("Description");
        // The actions column has an empty heading.
        default: return QString();
    }
}

}  // namespace auren
