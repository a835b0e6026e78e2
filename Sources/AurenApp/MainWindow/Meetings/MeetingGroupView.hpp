#pragma once

#include <string>

#include <QWidget>

#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"

class QTableView;

namespace auren {

class MeetingCellLabel;

// The header row of a day group in the Meetings list: its title in a small
// semibold font and the secondary text colour, 4 pixels inside the cell,
// centred vertically. The pane sets the text and the accessible name to the
// group's title.
class MeetingGroupView final : public QWidget, public IdentifiedCell {
public:
    // The identifier of group headers kept for reuse.
    static constexpr const char* groupIdentifier = "meetingGroup";

    MeetingGroupView(const std::string& identifier, QWidget* parent);
    ~MeetingGroupView() override;
    MeetingGroupView(const MeetingGroupView&) = delete;
    MeetingGroupView& operator=(const MeetingGroupView&) = delete;

    // A kept header of the table's cell store, else a new one in the table's
    // viewport; the table places it with `setIndexWidget`.
    static MeetingGroupView* cell(QTableView& table);

    // Shows the group's title, also as the accessible name. The view itself.
    MeetingGroupView* showing(const std::string& title);

    MeetingCellLabel* label() const noexcept { return label_; }

private:
    MeetingCellLabel* label_;
};

}  // namespace auren
