#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveMeetingHeader.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingMenuLayout.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommand.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingControls.hpp"

class QWidget;

namespace auren {

class AurenAppDelegate;
struct AppShared;
struct StatusMenuItem;

// The app's side of the followed meeting: the controller made at launch, the
// status menu's meeting items (rebuilt when their shape changes, re-titled in
// place otherwise, a rebuild asked for while the menu is open run as it
// closes), the tray icon's tool tip and recording mark, and Stop, Pause and
// Resume. Owned by the delegate, whose tray icon, parts and menu rebuild it
// reaches; every callback it hands out holds the delegate weakly.
class AppMeetingSide {
public:
    AppMeetingSide(AurenAppDelegate& app, AppShared& shared) : app_(app), shared_(shared) {}
    AppMeetingSide(const AppMeetingSide&) = delete;
    AppMeetingSide& operator=(const AppMeetingSide&) = delete;

    MeetingAppState& state() noexcept { return state_; }
    const MeetingAppState& state() const noexcept { return state_; }

    // Launch step 22: makes the meeting controller through the parts, once.
    void setUpMeetings();
    // The meeting items at the top of the status menu.
    std::vector<StatusMenuItem> addMeetingItems();
    // Re-titles the shown meeting lines with fresh texts.
    void refreshMeetingItemsInPlace();
    std::optional<std::string> meetingToolTip() const;
    // The tray icon's tool tip and its recording mark.
    void updateStatusItemAppearance();
    // The status menu opens / closes; a meeting rebuild asked for while it
    // is open runs as it closes.
    void menuWillOpen();
    void menuDidClose();
    // The status menu's actions: Stop asks first (performMeetingRecordingCommand
    // without a session); Pause and Resume run when their control is offered
    // and enabled.
    void stopMeetingRecording();
    void pauseMeetingRecording();
    void resumeMeetingRecording();
    // A command for the followed meeting, shown for `sessionID` (none: any);
    // the stop question goes on `window` when it can. False when it did not
    // apply.
    bool performMeetingRecordingCommand(MeetingRecordingCommand command, const std::optional<std::string>& sessionID,
                                        QWidget* window);
    // The controller's change: a rebuild when the items' shape changed, else
    // the lines re-titled; the tray icon updated; the Meetings section told.
    void meetingStateChanged();
    // A meeting was marked in use or its mark went: the Meetings section's
    // marks follow, once the caller is done.
    void sessionsInUseChanged();
    // The one-meeting view's header for a session: the list's shown title,
    // else the name the followed meeting has, else "Meeting"; its phase;
    // the saving text while it is saved; the recording's controls when it
    // is the followed meeting (none otherwise).
    LiveMeetingHeader liveMeetingHeader(const std::string& sessionID, const std::optional<SessionSummary>& summary) const;

private:
    // What the shown meeting items were built from; another shape rebuilds
    // the menu, the same one re-titles its lines.
    struct MeetingItemsShape {
        MeetingMenuLayout layout;
        MeetingRecordingControls controls;
        std::optional<std::string> notice;
        bool operator==(const MeetingItemsShape&) const = default;
    };
    MeetingItemsShape meetingItemsShape() const;
    std::optional<std::string> meetingName() const;

    AurenAppDelegate& app_;
    AppShared& shared_;
    MeetingAppState state_;
    std::optional<MeetingItemsShape> shownMeetingItems_;
    bool menuOpen_ = false;
    bool meetingRebuildPending_ = false;
};

}  // namespace auren
