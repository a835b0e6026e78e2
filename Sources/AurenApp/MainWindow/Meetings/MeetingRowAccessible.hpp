#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAccessibleWidget>

#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"

namespace auren {

class MeetingRowView;
class MeetingsPane;

// What assistive technology sees of a meeting row's name cell: the widget
// with the row's own actions as named actions ("Open", "View Transcript",
// "Copy Path", "Delete Audio…", "Delete Meeting…", those the row enables),
// each run as the row's button would run it. The row's meeting is looked up
// afresh at every question (the table reuses its cells).
class MeetingRowAccessible final : public QAccessibleWidget {
public:
    explicit MeetingRowAccessible(MeetingRowView* row);

    // The action names of the row's kinds, in the order of the kinds.
    static std::vector<std::string> names(const std::set<MeetingRowActionsView::Kind>& kinds);
    static std::optional<MeetingRowActionsView::Kind> kindNamed(const std::string& name);

    // Makes every meeting row's accessible interface this one; once.
    static void install();

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    // The pane and the session ID of the row, when it shows a meeting.
    std::optional<std::pair<MeetingsPane*, std::string>> meeting() const;
};

}  // namespace auren
