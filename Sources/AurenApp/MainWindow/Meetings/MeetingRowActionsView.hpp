#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include <QWidget>

#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingRowActions.hpp"

class QMenu;
class QPushButton;

namespace auren {

class MeetingActionsButton;
class MeetingCellLabel;

// The actions cell of a meeting row: the Open button and the ellipsis
// button with the row's other actions, shown while the row is revealed
// (under the pointer, or the only selected row); otherwise the meeting's
// short start time, which the pane fills only in the narrow layout.
class MeetingRowActionsView final : public QWidget, public IdentifiedCell {
public:
    // The row's actions, as the list decides which it offers.
    using Kind = MeetingRowActions::Button;

    MeetingRowActionsView(const std::string& identifier, QWidget* parent);
    ~MeetingRowActionsView() override;
    MeetingRowActionsView(const MeetingRowActionsView&) = delete;
    MeetingRowActionsView& operator=(const MeetingRowActionsView&) = delete;

    // What a chosen action does; set by the pane for the row's meeting.
    std::function<void(Kind)> onAction;
    // Whether the buttons show instead of the start text.
    bool revealed = false;
    // The actions allowed for the row's meeting.
    std::set<Kind> enabled;

    QPushButton* openButton() const noexcept { return openButton_; }
    MeetingActionsButton* moreButton() const noexcept { return moreButton_; }
    QWidget* stack() const noexcept { return stack_; }
    MeetingCellLabel* start() const noexcept { return start_; }

    // The ellipsis button's menu, built afresh: View Transcript, Copy Path,
    // a separator, Delete Audio… and Delete Meeting…, each enabled exactly
    // when `enabled` holds its kind; an item calls the `onAction` set when
    // the menu was built, and nothing when none was.
    std::unique_ptr<QMenu> menu() const;
    // The Open button's action: `onAction` with `open`, when set.
    void openClicked();
    // Applies `revealed`: the buttons hide when not revealed; the start text
    // hides when revealed or empty.
    void showRevealed();
    // Forgets the action closure, the start text and the revealed state.
    void prepareForReuse() override;
    // The start text follows the row's selected look.
    void setEmphasized(bool emphasized) override;

private:
    QPushButton* openButton_;
    MeetingActionsButton* moreButton_;
    QWidget* stack_;
    MeetingCellLabel* start_;
};

}  // namespace auren
