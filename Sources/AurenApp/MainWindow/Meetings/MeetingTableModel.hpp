#pragma once

#include <set>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "AurenAppModel/MainWindow/Meetings/MeetingRowActions.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingRowContent.hpp"

namespace auren {

// The Meetings table's rows as Qt's views read them: day-group headers,
// which the view spans over every column and which cannot be selected, and
// meeting rows with their name, when and description texts. The pane hands
// it the texts each time it rebuilds the rows. A group's title and the When
// and Description texts are the display text, the accessible text and the
// tool tip of their cells (a description's tool tip is its own when it has
// one), which the table's delegate draws; a meeting's name is the display
// text of its name cell for the table's keyboard search, and what its row
// shows there (`contentRole`, a MeetingRowContent) fills the name cell the
// delegate makes. `groupRole` tells a group's row. A meeting's actions
// cell holds its session ID (`sessionRole`), the buttons the row enables
// (`actionsRole`) and the short start it shows in the narrow layout
// (`startRole`), from which the delegate fills the cell's buttons. Each
// column header gives the column's identifier
// (MeetingGridColumn::identifierRole).
class MeetingTableModel final : public QAbstractTableModel {
public:
    enum Column { name, when, description, actions, columnCount_ };
    // Whether the row is a day group's heading (a bool).
    static constexpr int groupRole = Qt::UserRole + 2;
    // The meeting's session ID (a string).
    static constexpr int sessionRole = Qt::UserRole + 3;
    // The buttons the row enables, one bit per MeetingRowActions::Button (an int).
    static constexpr int actionsRole = Qt::UserRole + 4;
    // The short start the actions cell shows while its buttons hide (a string).
    static constexpr int startRole = Qt::UserRole + 5;
    // What a meeting's name cell shows (a MeetingRowContent).
    static constexpr int contentRole = Qt::UserRole + 6;

    struct Line {
        bool group = false;
        // The group's title, or the meeting's shown title.
        std::string name;
        std::string when;
        std::string description;
        std::string descriptionTip;
        std::string nameTip;
        std::string sessionID;
        std::set<MeetingRowActions::Button> actions;
        std::string start;
        MeetingRowContent content;

        bool operator==(const Line&) const = default;
    };

    explicit MeetingTableModel(QObject* parent = nullptr);

    // The buttons as `actionsRole` gives them, and back.
    static int actionBits(const std::set<MeetingRowActions::Button>& buttons);
    static std::set<MeetingRowActions::Button> actionsOf(int bits);

    // Replaces every row (a model reset).
    void reset(std::vector<Line> lines);
    const std::vector<Line>& lines() const noexcept { return lines_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Line> lines_;
};

}  // namespace auren

Q_DECLARE_METATYPE(auren::MeetingRowContent)
