/*
 * Runs the bulk deletion of meetings and the rename of a single one. A deletion starts in
 * performBulkMeetingAction, which asks, reserves the sessions and launches the coroutine
 * `running`; that calls deleteOne for the meetings, reports through progressed and finishes in
 * ended. What the run shares with the quit lives in MeetingAppState: a set bulkRun means a run is
 * going, and ended clears it together with bulkAction and bulkRemaining. A rename starts in
 * runRename and comes back in renameEnded. Callbacks and coroutines hold this object weakly and
 * lock it only when they need it.
 */
#include "AurenApp/Delegate/AppBulkMeetings.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenAppModel/MeetingCommands/MeetingCommandPlan.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkRun.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingUseRegistry.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRun.hpp"

namespace auren {

namespace {

// The registry of sessions in use as a bulk run reaches it: the meeting
// controller's while there is one, else nothing is in use and nothing can
// be held.
class BulkSessionUses final : public MeetingUseRegistry {
public:
    // Keeps the getter, not the pointer it gives, so a controller that goes away during a run is
    // noticed at the next call instead of leaving a dangling pointer.
    explicit BulkSessionUses(std::function<SessionUses*()> uses) : uses_(std::move(uses)) {}

    std::set<std::string> beginUsing(const std::vector<std::string>& ids, const std::string& use) override {
        SessionUses* const registry = current();
        return registry != nullptr ? registry->beginUsing(ids, use) : std::set<std::string>{};
    }
    void endUsing(const std::string& id) override {
        if (SessionUses* const registry = current()) registry->endUsing(id);
    }
    std::optional<std::string> use(const std::string& of) const override {
        SessionUses* const registry = current();
        return registry != nullptr ? registry->use(of) : std::nullopt;
    }

private:
    SessionUses* current() const { return uses_ ? uses_() : nullptr; }

    std::function<SessionUses*()> uses_;
};

// Session IDs are UUIDs: equal when their ASCII letters match in any case.
bool bulkSameSessionID(const std::string& left, const std::string& right) {
    // The four-iterator std::equal compares lengths too, so a shorter ID never matches the start
    // of a longer one.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        // Lowers by hand because std::tolower depends on the locale and is undefined for negative
        // chars. 'F' becomes 'f'; digits and '-' pass unchanged.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

}  // namespace

// One bulk run: what it was asked and what it reserved.
struct AppBulkMeetings::Run {
    // Passed on to each command as the pane gave it; whether audio or whole meetings go is decided
    // by plan.action.
    MeetingsPaneAction action = MeetingsPaneAction::deleteMeeting;
    // A copy, since the run goes on after the caller's plan reference has ended.
    MeetingBulkPlan plan;
    std::string waiting;
    // Set only from the answer to the Trash question; an audio deletion leaves it false.
    bool forgetSamples = false;
    // Empty until the question is answered and the sessions are reserved.
    MeetingBulkRun::Reservation reservation;
    std::shared_ptr<MeetingUseRegistry> registry;
};

// The Private tag keeps outside code from calling the public constructor, so each instance is
// owned by a shared_ptr, which weak_from_this needs.
std::shared_ptr<AppBulkMeetings> AppBulkMeetings::make(AppBulkMeetingsParts parts) {
    return std::make_shared<AppBulkMeetings>(Private{}, std::move(parts));
}

MeetingAppState* AppBulkMeetings::state() const { return parts_.state ? parts_.state() : nullptr; }

MeetingsPane* AppBulkMeetings::pane() const { return parts_.pane ? parts_.pane() : nullptr; }

void AppBulkMeetings::alert(const std::string& message, const std::string& informative) const {
    if (parts_.prompts.alert) parts_.prompts.alert(message, informative);
}

// Stores a weak pointer, so the meeting state does not keep this object alive.
void AppBulkMeetings::bind(MeetingAppState& state) { state.bulkMeetings = weak_from_this(); }

// The two commands differ only in "--audio-only"; without that flag the whole session is deleted,
// so the branch must follow the plan's action.
AppBulkMeetings::Deletion AppBulkMeetings::deletion(MeetingBulkAction action, const std::string& path) {
    if (action == MeetingBulkAction::deleteAudio) {
        return {{"session", "delete", path, "--audio-only", "--yes", "--json"}, "Deleting audio\u2026"};
    }
    return {{"session", "delete", path, "--yes", "--json"}, "Moving to the Trash\u2026"};
}

// ---- Deleting several meetings ----

void AppBulkMeetings::performBulkMeetingAction(MeetingsPaneAction action, const MeetingBulkPlan& plan) {
    MeetingAppState* const meetings = state();
    SessionUses* const uses = parts_.uses ? parts_.uses() : nullptr;
    if (meetings == nullptr || uses == nullptr) return;
    // Checked before any question, so nobody confirms a deletion that cannot start.
    if (meetings->bulkRun) {
        alert(stillDeletingTitle, stillDeletingText);
        return;
    }
    if (plan.targets.empty()) {
        alert(plan.nothingTitle(), plan.skipText().value_or(""));
        return;
    }
    std::string waiting = waitingToTrash;
    bool forgetSamples = false;
    if (plan.action == MeetingBulkAction::deleteAudio) {
        // A missing confirm closure counts as a refusal: without an answer nothing is deleted.
        if (!parts_.prompts.confirm ||
            !parts_.prompts.confirm(plan.confirmationTitle(), plan.confirmationText(), deleteAudioButton)) {
            return;
        }
        waiting = waitingToDeleteAudio;
    } else {
        const std::optional<bool> forget = parts_.confirmBulkDelete ? parts_.confirmBulkDelete(plan) : std::nullopt;
        // Tests whether there was an answer, not what it was: an optional holding false means go
        // ahead with the forget box unticked.
        if (!forget) return;
        forgetSamples = *forget;
    }
    // Shared, because the coroutine, its progress callback and each deleteOne use the same Run
    // after this method has returned.
    auto run = std::make_shared<Run>(Run{.action = action,
                                         .plan = plan,
                                         .waiting = waiting,
                                         .forgetSamples = forgetSamples,
                                         .reservation = {},
                                         .registry = std::make_shared<BulkSessionUses>(parts_.uses)});
    // The question ran its own event loop: the app may have changed meanwhile.
    MeetingAppState* const now = state();
    // `meetings` may no longer be valid and another run may have started while the question was
    // open, so both are checked again through `now`.
    if (now == nullptr || now->bulkRun) return;
    // Comes after the last early return: returning later would leave the sessions marked in use
    // with no run to release them.
    run->reservation = MeetingBulkRun::reserve(plan.targets, run->waiting, *run->registry);
    // The starting values are written before the launch, so the run's own updates can only come
    // after them.
    now->bulkAction = plan.action;
    now->bulkRemaining = static_cast<std::int64_t>(plan.targets.size());
    if (MeetingsPane* const shown = pane()) {
        std::set<std::string> ids;
        for (const SessionSummary& target : plan.targets) ids.insert(target.id);
        shown->bulkDeletionStarted(ids);
    }
    // This handle is both the mark that a run is going and what the quit cancels or waits for.
    now->bulkRun = launch(parts_.main, running(weak_from_this(), run));
}

// Static, with its parameters taken by value: they live in the coroutine's frame, and no `this`
// has to outlast a suspension.
Task<void> AppBulkMeetings::running(std::weak_ptr<AppBulkMeetings> weak, std::shared_ptr<Run> run) {
    MeetingBulkRun::Result result;
    try {
        result = co_await MeetingBulkRun::run(
            run->reservation, run->waiting, run->registry,
            [weak, run](int done) {
                // Once the object is gone progress is dropped, but the run itself goes on.
                if (const std::shared_ptr<AppBulkMeetings> self = weak.lock()) self->progressed(*run, done);
            },
            [weak, run](SessionSummary meeting) { return deleteOne(weak, run, std::move(meeting)); });
    } catch (...) {
        // A run that could not go on leaves nothing held; what was done
        // stays done and the list shows it.
        result.cancelled = true;
    }
    // Reached after success and failure alike. Skipping it would leave bulkRun set, and every
    // later bulk deletion would be turned away as still running.
    if (const std::shared_ptr<AppBulkMeetings> self = weak.lock()) self->ended(*run, result);
}

// Gives nothing when the meeting was deleted, else the message saying why not.
Task<std::optional<std::string>> AppBulkMeetings::deleteOne(std::weak_ptr<AppBulkMeetings> weak,
                                                            std::shared_ptr<Run> run, SessionSummary meeting) {
    std::shared_ptr<MeetingCommands> commands;
    // The strong reference ends with this block, so the wait below does not keep the object alive.
    if (const std::shared_ptr<AppBulkMeetings> self = weak.lock()) {
        commands = self->parts_.commands ? self->parts_.commands() : nullptr;
        if (!commands) co_return std::string(MeetingCommandPlan::unavailableMessage);
    } else {
        co_return std::string(MeetingCommandPlan::stoppedMessage);
    }
    Deletion deleting = deletion(run->plan.action, meeting.directory.string());
    // Turns the command's completion callback into something to await: the resolver goes into the
    // callback, the pending half is awaited here.
    auto [resolver, pending] = makePending<std::optional<std::string>>();
    // The session was already reserved for the whole run, hence `reserved`. The forget choice is
    // tied to the plan's action again, so it can never go along with an audio deletion.
    commands->startMeetingCommand(MeetingCommands::Start{
        .action = run->action,
        .session = meeting,
        .arguments = std::move(deleting.arguments),
        .doing = std::move(deleting.doing),
        .forgetSamples = run->plan.action == MeetingBulkAction::deleteMeeting && run->forgetSamples,
        .reserved = true,
        .completion = [resolver](const std::optional<std::string>& failure) { resolver.resolve(failure); },
    });
    // Released before the wait, so a suspended deletion does not keep the commands object alive.
    commands.reset();
    try {
        co_return co_await std::move(pending);
    } catch (const CancellationError&) {
        // A cancelled wait becomes this meeting's failure message; other exceptions go on to the
        // caller.
        co_return std::string(MeetingCommandPlan::stoppedMessage);
    }
}

void AppBulkMeetings::progressed(const Run& run, int done) {
    // Updated before the pane is looked up, since the quit reads the count even when no pane was
    // made. With 5 targets and 2 done, 3 remain.
    if (MeetingAppState* const meetings = state()) {
        meetings->bulkRemaining = static_cast<std::int64_t>(run.plan.targets.size()) - done;
    }
    MeetingsPane* const shown = pane();
    if (shown == nullptr) return;
    const std::string text = run.plan.progressText(done);
    // An unchanged text needs no button update.
    if (shown->bulkStatus == text) return;
    shown->bulkStatus = text;
    shown->updateButtons();
}

void AppBulkMeetings::ended(const Run& run, const MeetingBulkRun::Result& result) {
    MeetingAppState* const meetings = state();
    if (meetings == nullptr) return;
    // The state is cleared before any alert appears: while an alert is open, a new deletion or a
    // quit must already find no run going.
    meetings->bulkRun.reset();
    meetings->bulkAction.reset();
    meetings->bulkRemaining = 0;
    if (MeetingsPane* const shown = pane()) {
        // The buttons are updated only if a progress text was showing; the pane is told of the end
        // either way.
        const bool had = shown->bulkStatus.has_value();
        shown->bulkStatus.reset();
        if (had) shown->updateButtons();
        shown->bulkDeletionEnded();
    }
    const std::optional<MeetingBulkReportHold::Report> report = run.plan.report(result);
    // A report from a cancelled run, or from one ending during a quit, is handed to bulkReport
    // instead of shown; quitBulk's quitDecided asks for it there.
    if (meetings->bulkQuitting || result.cancelled) {
        meetings->bulkReport.runEnded(report, true);
        if (report) {
            log_.error("Deletion of several meetings ended with %{public}ld not done while quitting",
                       {std::to_string(result.failures.size())});
        }
        return;
    }
    if (report) alert(report->title, report->text);
}

// ---- Renaming one meeting ----

void AppBulkMeetings::runRename(const SessionSummary& session, const MeetingRenameRequest& request) {
    MeetingAppState* const meetings = state();
    if (meetings == nullptr || !meetings->maintenance) return;
    // Read before the command starts, so that renameEnded can name the mark that existed then and
    // not one made during the rename. No mark, or a failed read, gives 0 and does not stop the
    // rename.
    std::int64_t pendingGeneration = 0;
    try {
        pendingGeneration = PendingExports{parts_.defaults}.generation(session.id).value_or(0);
    } catch (const std::exception&) {
        pendingGeneration = 0;
    }
    const std::vector<std::string> arguments = MeetingRenameRun::arguments(session.directory, request, session.id);
    try {
        const std::shared_ptr<CommandRunner> runner = meetings->commands;
        // Thrown into the catch below, so a missing runner and a failed start are shown the same
        // way.
        if (!runner) throw AurenError::unavailable(MeetingCommandPlan::unavailableMessage);
        runner->start<RenamePrinted>(
            arguments, "out", "err", renameOutputBytes, [](std::string_view data) { return RenamePrinted(data); },
            [weak = weak_from_this(), session, pendingGeneration](CommandResult<RenamePrinted> result) {
                if (const std::shared_ptr<AppBulkMeetings> self = weak.lock()) {
                    self->renameEnded(session, result, pendingGeneration);
                }
            });
    } catch (...) {
        // Covers only a command that could not be started; one that ran and failed arrives in
        // renameEnded.
        const std::string description = errorDescription(std::current_exception());
        MeetingsPane* const shown = pane();
        if (shown == nullptr) return;
        shown->refresh();
        shown->updateButtons();
        const std::optional<MeetingRenameRun::Alert> failed =
            MeetingRenameRun::alert(std::nullopt, MeetingTitleQuote::shortened(session.displayTitle()), description,
                                    MeetingRenaming::repairItem);
        if (failed && shown->renames) shown->renames->showAlert(failed->title, failed->text);
    }
}

std::optional<SessionRenameCommand::Outcome> AppBulkMeetings::renameOutcome(const CommandResult<RenamePrinted>& result,
                                                                           const std::string& sessionID) {
    // Two levels can be empty: the parsed output, and the outcome inside it.
    if (!result.outcome || !result.outcome->outcome) return std::nullopt;
    const SessionRenameCommand::Outcome& outcome = *result.outcome->outcome;
    // An outcome that names no session is accepted; one naming another is dropped, so it is not
    // applied to the wrong meeting.
    if (outcome.sessionID && !bulkSameSessionID(*outcome.sessionID, sessionID)) return std::nullopt;
    return outcome;
}

// Takes the first of three that exists: the printed result, the last error line, the exit code.
// Code 3 with no output gives "The rename command ended with code 3."
std::string AppBulkMeetings::renameMessage(const CommandResult<RenamePrinted>& result) {
    if (result.outcome && result.outcome->printed.result) return *result.outcome->printed.result;
    if (result.lastErrorLine) return *result.lastErrorLine;
    return "The rename command ended with code " + std::to_string(result.code) + ".";
}

void AppBulkMeetings::renameEnded(const SessionSummary& session, const CommandResult<RenamePrinted>& result,
                                  std::int64_t pendingGeneration) {
    const std::optional<SessionRenameCommand::Outcome> outcome = renameOutcome(result, session.id);
    const std::string message = renameMessage(result);
    // The mark is cleared only when the exports were updated; otherwise it stays. A failure to
    // clear is logged and does not hold back the rename's result.
    if (outcome && outcome->exportsUpdated) {
        try {
            PendingExports{parts_.defaults}.clear(session.id, pendingGeneration);
        } catch (const std::exception&) {
            log_.error("Could not clear the pending transcript files of a renamed meeting: %{public}s",
                       {errorDescription(std::current_exception())});
        }
    }
    // Done whatever the outcome, before the pane is looked up, so an open review is told even when
    // there is no pane.
    if (parts_.refreshReviewTitle) parts_.refreshReviewTitle(session.id);
    MeetingsPane* const shown = pane();
    if (shown != nullptr && shown->renames) shown->renames->renameEnded(session, outcome, message);
}

}  // namespace auren
