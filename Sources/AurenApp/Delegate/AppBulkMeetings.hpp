#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenApp/Delegate/MeetingQuit.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingsPaneAction.hpp"
#include "AurenApp/MeetingCommands/MeetingCommandPrompts.hpp"
#include "AurenAppModel/MeetingCommands/RenamePrinted.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkPlan.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRequest.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class AurenAppDelegate;
class MeetingCommands;
class MeetingsPane;
class SessionUses;

// What the bulk deletions and the renames work through; `live` binds the
// app's own. Every closure answers as if absent once the app is gone.
struct AppBulkMeetingsParts {
    std::shared_ptr<Executor> main;
    // The standard defaults (the pending transcript-file marks).
    UserDefaults defaults;
    // The meeting side's state; null once the app is gone.
    std::function<MeetingAppState*()> state;
    // The meeting controller's registry of sessions in use; null without a
    // controller.
    std::function<SessionUses*()> uses;
    // The single-meeting commands each deletion runs through; null once the
    // app is gone.
    std::function<std::shared_ptr<MeetingCommands>()> commands;
    // The Meetings pane when it was made; null before.
    std::function<MeetingsPane*()> pane;
    // An open review of the meeting reads its title again. Empty: none.
    std::function<void(const std::string& sessionID)> refreshReviewTitle{};
    // The alerts and the audio deletion's question.
    MeetingCommandPrompts prompts;
    // The move to the Trash's question with the plan's texts and its forget
    // box: nothing when cancelled, else whether the box was ticked.
    std::function<std::optional<bool>(const MeetingBulkPlan& plan)> confirmBulkDelete;
};

// Deleting several meetings, or their audio, one after the other with a
// progress line in the Meetings section and one report at the end; and the
// rename of one meeting through `session rename`, whose outcome the section
// shows. At most one bulk run at a time, its state in the meeting side's
// MeetingAppState for the quit to read. Its tasks and closures hold it
// weakly. Main executor only.
class AppBulkMeetings : public std::enable_shared_from_this<AppBulkMeetings> {
public:
    static constexpr const char* stillDeletingTitle = "Murmel is still deleting the meetings selected before.";
    static constexpr const char* stillDeletingText = "Try again when it finishes; the Meetings list shows its progress.";
    static constexpr const char* waitingToDeleteAudio = "Waiting to delete audio\u2026";
    static constexpr const char* waitingToTrash = "Waiting to move to the Trash\u2026";
    static constexpr const char* moveButton = "Move to Trash";
    static constexpr const char* deleteAudioButton = "Delete Audio";
    static constexpr std::int64_t renameOutputBytes = 4'194'304;

    struct Deletion {
        std::vector<std::string> arguments;
        std::string doing;
        bool operator==(const Deletion&) const = default;
    };

    static std::shared_ptr<AppBulkMeetings> make(AppBulkMeetingsParts parts);

    // The pane's bulk delete of the plan's targets.
    void performBulkMeetingAction(MeetingsPaneAction action, const MeetingBulkPlan& plan);
    // The tool's command and in-use text for one meeting of a run.
    static Deletion deletion(MeetingBulkAction action, const std::string& path);
    // The pane's rename of one meeting.
    void runRename(const SessionSummary& session, const MeetingRenameRequest& request);
    // The rename command ended; `pendingGeneration` is the meeting's pending
    // transcript-file mark's generation read before it started.
    void renameEnded(const SessionSummary& session, const CommandResult<RenamePrinted>& result,
                     std::int64_t pendingGeneration);

    // The message a rename's end shows when it says nothing readable.
    static std::string renameMessage(const CommandResult<RenamePrinted>& result);
    // The outcome that belongs to the meeting: the printed one, unless it
    // names another session (compared without regard to case).
    static std::optional<SessionRenameCommand::Outcome> renameOutcome(const CommandResult<RenamePrinted>& result,
                                                                      const std::string& sessionID);

    // The app's own parts over the delegate `app` will hold (set once it is
    // made): its meeting state, controller, commands, Meetings pane and
    // reviews, the application-modal questions and alerts; the app's main
    // executor and standard defaults.
    static AppBulkMeetingsParts live(std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app,
                                     std::shared_ptr<Executor> main, UserDefaults defaults);
    // Lets the delegate's Meetings pane reach this side.
    void bind(MeetingAppState& state);
    // What the quit asks of the bulk run kept in the meeting state `state`
    // gives: the run going and what remains of it, the quit waiting for it,
    // the run ended after its current meeting, the run's end awaited on
    // `main`, and the report held while the quit was asked.
    static MeetingQuitBulk quitBulk(std::function<MeetingAppState*()> state, std::shared_ptr<Executor> main);

    const AppBulkMeetingsParts& parts() const noexcept { return parts_; }

private:
    struct Private {};

public:
    AppBulkMeetings(Private, AppBulkMeetingsParts parts) : parts_(std::move(parts)) {}

private:
    struct Run;
    static Task<void> running(std::weak_ptr<AppBulkMeetings> weak, std::shared_ptr<Run> run);
    static Task<std::optional<std::string>> deleteOne(std::weak_ptr<AppBulkMeetings> weak, std::shared_ptr<Run> run,
                                                      SessionSummary meeting);
    void progressed(const Run& run, int done);
    void ended(const Run& run, const MeetingBulkRun::Result& result);
    void alert(const std::string& message, const std::string& informative) const;
    MeetingAppState* state() const;
    MeetingsPane* pane() const;

    AppBulkMeetingsParts parts_;
    Log log_{"meeting"};
};

}  // namespace auren
