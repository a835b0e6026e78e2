#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/MainWindow/Meetings/MeetingsPaneAction.hpp"
#include "AurenAppModel/MeetingCommands/CommandPrinted.hpp"
#include "AurenApp/MeetingCommands/MeetingCommandPrompts.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class CommandRunner;
class SessionUses;
struct SystemEnv;

// What the meeting commands work through; the app's delegate gives its
// own, each closure holding it weakly.
struct MeetingCommandParts {
    std::shared_ptr<Executor> main;
    // The meeting controller's registry of sessions in use; null without a
    // controller.
    std::function<SessionUses*()> uses;
    // Whether the tool can be run (the maintenance launcher exists).
    std::function<bool()> toolAvailable;
    // The runner of the tool's commands; null without one.
    std::function<std::shared_ptr<CommandRunner>()> commands;
    // The controller's answer whether a labelling command that ended with
    // `code` left ready speakers in the folder; nothing without a controller.
    std::function<std::optional<LaunchedTask<bool>>(const std::filesystem::path& folder, std::int32_t code)>
        labellingCommandEnded;
    // Open reviews of the meeting let go of it for the hold (read-only or
    // closed), then `done` is called; empty: no review is open.
    std::function<void(const std::string& sessionID, const ReviewMaintenance::Hold& hold, std::function<void()> done)>
        reviewsLetGo;
    // Open reviews take the meeting back once `hold` ended; may be empty.
    std::function<void(const std::string& sessionID, const ReviewMaintenance::Hold& hold)> reviewsTakeBack;
    // The Meetings list reads again; the status menu is rebuilt.
    std::function<void()> refreshList;
    std::function<void()> rebuildMenu;
    // The standard defaults (the deletion preference, the pending marks).
    UserDefaults defaults;
    // Forgets the voice samples learned from the meeting, blocking, on a
    // worker thread; throws on failure.
    std::function<void(const std::string& sessionID)> forgetVoiceSamples;
    MeetingCommandPrompts prompts;
};

// Every single-meeting tool command of the app: the question asked first,
// the meeting marked in use and held from its open reviews while the
// command runs, the voice samples optionally forgotten before a deletion,
// the tool run with "--json" and the meeting folder's path, and the result
// told in plain words. Used on the main executor only; its tasks and the
// command's completion hold it weakly (a completion then hears "Murmel
// stopped.").
class MeetingCommands : public std::enable_shared_from_this<MeetingCommands> {
public:
    // Nothing for success, else the sentence to show.
    using Completion = std::function<void(const std::optional<std::string>& failure)>;

    // One command started for a meeting (by an action, recovery or a bulk
    // run, which reserved the meeting already).
    struct Start {
        MeetingsPaneAction action = MeetingsPaneAction::labelSpeakers;
        SessionSummary session;
        std::vector<std::string> arguments;
        std::string doing;
        bool forgetSamples = false;
        bool reserved = false;
        Completion completion;
    };

    static std::shared_ptr<MeetingCommands> make(MeetingCommandParts parts);

    // One action chosen for one meeting: refused with the busy alert while
    // the meeting is in use, asked first as the action needs, then started.
    void performMeetingAction(MeetingsPaneAction action, const SessionSummary& session);
    // Marks the meeting in use, stores its hold and starts the command's
    // task (reviews let go, samples forgotten, the tool run).
    void startMeetingCommand(Start start);
    // Starts the tool for a meeting already marked and held.
    void runMeetingCommand(MeetingsPaneAction action, const SessionSummary& session,
                           const std::vector<std::string>& arguments, Completion completion);
    // Releases the meeting, refreshes the list and reports the result.
    void meetingCommandEnded(MeetingsPaneAction action, const SessionSummary& session,
                             const CommandResult<CommandPrinted>& result, Completion completion);
    // Ends the meeting's hold and in-use mark and hands it back to its
    // reviews.
    void maintenanceFinished(const std::string& sessionID);
    // The alert of a meeting that is busy with `doing`.
    void showSessionInUse(const SessionSummary& session, const std::optional<std::string>& doing) const;

    // The holds of the commands that run, by session ID.
    const std::map<std::string, ReviewMaintenance::Hold>& maintenanceOn() const noexcept { return maintenanceOn_; }

    // At launch: removes the command output files of `folder` left for more
    // than an hour (regular files only, links never followed); failures are
    // ignored.
    static void sweepCommandOutputs(const std::filesystem::path& folder, const SystemEnv& env);

private:
    struct Private {};

public:
    MeetingCommands(Private, MeetingCommandParts parts) : parts_(std::move(parts)) {}

private:
    static Task<void> commandTask(std::weak_ptr<MeetingCommands> weak, Start start, ReviewMaintenance::Hold hold);
    static Task<void> reportTask(std::weak_ptr<MeetingCommands> weak, MeetingsPaneAction action,
                                 SessionSummary session, CommandResult<CommandPrinted> result);
    // Whether the meeting may go on; the refusal told otherwise.
    bool confirmed(MeetingsPaneAction action, const SessionSummary& session, bool& forgetSamples) const;
    SessionUses* uses() const;

    MeetingCommandParts parts_;
    std::map<std::string, ReviewMaintenance::Hold> maintenanceOn_;
};

}  // namespace auren
