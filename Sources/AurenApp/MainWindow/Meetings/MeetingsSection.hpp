#pragma once

#include "AurenAppModel/MainWindow/MeetingContent/LiveMeetingHeader.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/MainWindow/Meetings/MeetingCatalogRead.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingsPaneAction.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class MainWindowController;
class MeetingsPane;
class SessionUses;
struct SystemEnv;

// What the app gives the Meetings section it makes: the environment, the
// main executor and the timer of the list's re-reads, the standard
// defaults, the meeting controller's sessions folder, the catalog's reads,
// the controller's registry of sessions in use (null once the controller is
// gone) and the owner's way to run one action on one meeting.
struct MeetingsSectionParts {
    std::reference_wrapper<const SystemEnv> env;
    std::shared_ptr<Executor> main;
    std::shared_ptr<TaskTimer> timer;
    UserDefaults defaults;
    std::filesystem::path sessionsFolder;
    MeetingCatalogRead::Dependencies catalog;
    std::function<SessionUses*()> uses;
    std::function<void(MeetingsPaneAction, const SessionSummary&)> perform{};
    // Opens a meeting's review; empty: nothing opens.
    std::function<void(const SessionSummary&)> openReview{};
    // The one-meeting view's header of a session; empty: the header
    // without an owner.
    std::function<LiveMeetingHeader(const std::string& sessionID, const std::optional<SessionSummary>& row)>
        liveHeader{};
};

namespace MeetingsSection {

// The Meetings pane for the sessions folder: a meeting is claimed and
// released in the registry of sessions in use, and the one-meeting view's
// header is the owner's (by default the row's shown title, else "Meeting",
// saved, without detail).
// Opening a meeting (Return, a double click) opens its review. It starts
// with the sessions in use as its running operations, its rows
// and buttons drawn, and reads again while any of them runs. Reads nothing
// until the section shows.
MeetingsPane* makeMeetingsPane(const MeetingsSectionParts& parts);

// Brings the main window forward at the Meetings section, then refreshes
// the Settings state and, given a session ID, makes the pane select that
// meeting (after its navigation check).
void showMeetingsWindow(MainWindowController& window, const std::optional<std::string>& selecting,
                        const std::function<void()>& refreshSettings);

}  // namespace MeetingsSection

}  // namespace auren
