/*
 * Runs a tool command on one meeting, from the user's question to the report of its result. An
 * action is checked against the registry of sessions in use and confirmed, then the meeting is
 * marked and held; a coroutine waits for open reviews to let go, forgets voice samples if asked,
 * and starts the tool. Every end after the marking, while the object lives, goes through
 * maintenanceFinished, which undoes the mark and the hold. Results go to the caller's completion
 * when there is one, else mostly to an alert. Work that waits keeps a weak pointer and locks it
 * again before going on.
 */
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"

#include <chrono>
#include <exception>
#include <stop_token>

#include "AurenAppModel/MeetingCommands/MeetingCommandPlan.hpp"
#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Live/Launch/TemporaryArtifact.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"

namespace auren {

namespace {

constexpr std::chrono::seconds commandOutputAge{3600};

std::string commandTitle(const SessionSummary& session) {
    return MeetingCommandPlan::shownTitle(session.displayTitle());
}

// Runs `forget` for the meeting; nothing when it worked, else the error's
// description.
std::optional<std::string> forgetCommandSamples(const std::function<void(const std::string&)>& forget,
                                                const std::string& sessionID) {
    try {
        // Thrown inside the try so that a missing function comes back as a description, like a
        // failure of the call itself.
        if (!forget) throw AurenError::unavailable("The voice samples cannot be forgotten now.");
        forget(sessionID);
        return std::nullopt;
    } catch (...) {
        return errorDescription(std::current_exception());
    }
}

}  // namespace

// The object must be owned by a shared_ptr, since weak_from_this gives an empty pointer otherwise
// and the tasks would find no owner. The private tag keeps other code from constructing it
// directly.
std::shared_ptr<MeetingCommands> MeetingCommands::make(MeetingCommandParts parts) {
    return std::make_shared<MeetingCommands>(Private{}, std::move(parts));
}

// Asked anew at each use instead of being kept, so callers must expect null at any step, even if
// an earlier step had a registry.
SessionUses* MeetingCommands::uses() const { return parts_.uses ? parts_.uses() : nullptr; }

void MeetingCommands::performMeetingAction(MeetingsPaneAction action, const SessionSummary& session) {
    SessionUses* const registry = uses();
    if (registry == nullptr) return;
    // Looked up before the question, so nobody is asked to confirm something that is then refused.
    // This reserves nothing: the question runs an event loop in which the meeting may become busy,
    // and startMeetingCommand therefore tries the marking itself.
    if (const std::optional<std::string> use = registry->use(session.id)) {
        showSessionInUse(session, use);
        return;
    }
    bool forgetSamples = false;
    if (!confirmed(action, session, forgetSamples)) return;
    startMeetingCommand(Start{
        .action = action,
        .session = session,
        .arguments = MeetingCommandPlan::arguments(action, session.directory),
        .doing = MeetingCommandPlan::doing(action),
        .forgetSamples = forgetSamples,
        .reserved = false,
        .completion = nullptr,
    });
}

// A prompt that is not set counts as a refusal, so a command that needs a question cannot run
// unasked. forgetSamples is written only after a confirmed meeting deletion and otherwise keeps
// the caller's value.
bool MeetingCommands::confirmed(MeetingsPaneAction action, const SessionSummary& session, bool& forgetSamples) const {
    const std::string title = commandTitle(session);
    switch (MeetingCommandPlan::question(action)) {
        case MeetingCommandPlan::Question::none:
            return true;
        case MeetingCommandPlan::Question::confirmRecover:
            return parts_.prompts.confirm &&
                   parts_.prompts.confirm(MeetingCommandPlan::recoverQuestion(title), MeetingCommandPlan::recoverText,
                                          "Recover");
        case MeetingCommandPlan::Question::confirmDeleteAudio:
            return parts_.prompts.confirmDeleteAudio &&
                   parts_.prompts.confirmDeleteAudio(title, MeetingAudioPreferences(parts_.defaults));
        case MeetingCommandPlan::Question::confirmDeleteMeeting:
            break;
    }
    const std::optional<bool> answer =
        parts_.prompts.confirmDeleteMeeting ? parts_.prompts.confirmDeleteMeeting(title) : std::nullopt;
    // Three answers are possible: nothing means cancelled, false means delete but keep the
    // samples, true means delete and forget them. Testing the optional, not its value, keeps an
    // unticked box from reading as a cancel.
    if (!answer) return false;
    forgetSamples = *answer;
    return true;
}

void MeetingCommands::startMeetingCommand(Start start) {
    SessionUses* const registry = uses();
    if (registry == nullptr || !parts_.toolAvailable || !parts_.toolAvailable()) {
        if (start.completion) start.completion(std::string(MeetingCommandPlan::unavailableMessage));
        return;
    }
    const std::string sessionID = start.session.id;
    // A meeting reserved beforehand already has its mark, so the command carries that one on with
    // its own `doing` text; otherwise a new mark is needed.
    const bool marked =
        start.reserved ? registry->continueUsing(sessionID, start.doing) : registry->beginUsing(sessionID, start.doing);
    // Refused before maintenanceOn_ is touched: storing a hold here would overwrite the one of the
    // command that already has the meeting, and its reviews would be handed back with the wrong
    // hold.
    if (!marked) {
        if (start.completion) {
            start.completion(MeetingCommandPlan::inUseCompletion(registry->use(sessionID)));
        } else {
            showSessionInUse(start.session, registry->use(sessionID));
        }
        return;
    }
    const ReviewMaintenance::Hold hold(MeetingCommandPlan::holdCommand(start.action));
    // The same hold goes to the map and to the task, so the reviews are later given back the hold
    // they let go for.
    maintenanceOn_.insert_or_assign(sessionID, hold);
    launch(parts_.main, commandTask(weak_from_this(), std::move(start), hold));
}

// Static, with its arguments taken by value, because the coroutine goes on after
// startMeetingCommand has returned and may find the object gone.
Task<void> MeetingCommands::commandTask(std::weak_ptr<MeetingCommands> weak, Start start,
                                        ReviewMaintenance::Hold hold) {
    const std::string sessionID = start.session.id;
    if (const std::shared_ptr<MeetingCommands> self = weak.lock(); self && self->parts_.reviewsLetGo) {
        // Turns the reviews' callback into something the coroutine can await: `done` resolves the
        // pending value and the command goes on from there.
        auto made = makePending<void>();
        self->parts_.reviewsLetGo(sessionID, hold, [resolver = made.first] { resolver.resolve(); });
        try {
            co_await std::move(made.second);
        } catch (const CancellationError&) {
            // The reviews' side went away without answering: nothing holds
            // the meeting any more.
        }
    }
    // Samples are forgotten before the tool runs. If that fails the command ends here, with the
    // meeting untouched by the tool, so the user can try the deletion again.
    if (start.forgetSamples) {
        std::function<void(const std::string&)> forget;
        // The function is copied out, and the strong pointer dropped, before the worker starts:
        // the blocking call then neither touches this object nor keeps it alive.
        if (const std::shared_ptr<MeetingCommands> self = weak.lock()) forget = self->parts_.forgetVoiceSamples;
        auto forgetting = offload([forget, sessionID](std::stop_token) { return forgetCommandSamples(forget, sessionID); });
        const std::optional<std::string> failure = co_await std::move(forgetting);
        if (failure) {
            const std::shared_ptr<MeetingCommands> self = weak.lock();
            if (!self) {
                if (start.completion) start.completion(*failure);
                co_return;
            }
            // Released before anything is told, so the meeting is free again by the time the
            // completion or the alert runs.
            self->maintenanceFinished(sessionID);
            if (start.completion) {
                start.completion(MeetingCommandPlan::forgetFailedCompletion(*failure));
            } else if (self->parts_.prompts.alert) {
                self->parts_.prompts.alert(MeetingCommandPlan::forgetFailedMessage(commandTitle(start.session)),
                                           MeetingCommandPlan::forgetFailedText(*failure));
            }
            co_return;
        }
    }
    const std::shared_ptr<MeetingCommands> self = weak.lock();
    if (!self) {
        if (start.completion) start.completion(std::string(MeetingCommandPlan::stoppedMessage));
        co_return;
    }
    self->runMeetingCommand(start.action, start.session, start.arguments, std::move(start.completion));
}

// The meeting must already be marked and held. When no command gets started, this method releases
// it itself; once started, meetingCommandEnded does so.
void MeetingCommands::runMeetingCommand(MeetingsPaneAction action, const SessionSummary& session,
                                        const std::vector<std::string>& arguments, Completion completion) {
    const std::shared_ptr<CommandRunner> runner = parts_.commands ? parts_.commands() : nullptr;
    if (!runner) {
        maintenanceFinished(session.id);
        if (completion) completion(std::string(MeetingCommandPlan::unavailableMessage));
        return;
    }
    try {
        // The callback captures copies of the session and completion, since the references passed
        // in belong to a coroutine that ends soon after this call returns.
        runner->start<CommandPrinted>(
            arguments, "out", "err", MeetingCommandPlan::maxOutputBytes,
            [](std::string_view bytes) { return CommandPrinted::decode(bytes); },
            [weak = weak_from_this(), action, session, completion](CommandResult<CommandPrinted> result) {
                if (const std::shared_ptr<MeetingCommands> self = weak.lock()) {
                    self->meetingCommandEnded(action, session, result, completion);
                } else if (completion) {
                    completion(std::string(MeetingCommandPlan::stoppedMessage));
                }
            });
    } catch (...) {
        const std::string description = errorDescription(std::current_exception());
        maintenanceFinished(session.id);
        if (completion) {
            completion(description);
        } else if (parts_.prompts.alert) {
            parts_.prompts.alert(MeetingCommandPlan::startFailedMessage(action, commandTitle(session)), description);
        }
    }
}

void MeetingCommands::meetingCommandEnded(MeetingsPaneAction action, const SessionSummary& session,
                                          const CommandResult<CommandPrinted>& result, Completion completion) {
    // Released first, so that the list refreshed next no longer finds this command's mark on the
    // meeting.
    maintenanceFinished(session.id);
    if (parts_.refreshList) parts_.refreshList();
    // A quiet success shows no alert. The pending voice samples are cleared for each such action,
    // the pending exports only when the meeting itself was deleted. A failure to clear is logged
    // and does not turn the result into a failure, as the tool has already done its work.
    if (MeetingCommandPlan::quietSuccess(action, result.code)) {
        try {
            PendingVoiceSamples{parts_.defaults}.clear(session.id);
            if (action == MeetingsPaneAction::deleteMeeting) PendingExports{parts_.defaults}.clear(session.id);
        } catch (const std::exception&) {
            Log("meeting").error("Could not clear the pending marks of a deleted meeting: %{public}s",
                                 {errorDescription(std::current_exception())});
        }
        if (action == MeetingsPaneAction::deleteMeeting && parts_.rebuildMenu) parts_.rebuildMenu();
        if (completion) completion(std::nullopt);
        return;
    }
    // A caller with a completion gets the sentence there and no alert, so the labelling question
    // in reportTask is not asked for it.
    if (completion) {
        completion(MeetingCommandPlan::completionMessage(result));
        return;
    }
    launch(parts_.main, reportTask(weak_from_this(), action, session, result));
}

Task<void> MeetingCommands::reportTask(std::weak_ptr<MeetingCommands> weak, MeetingsPaneAction action,
                                       SessionSummary session, CommandResult<CommandPrinted> result) {
    bool labelled = false;
    if (MeetingCommandPlan::asksWhetherLabelled(action, result)) {
        // The strong pointer lives only while the question is put; the wait for the answer does
        // not keep the object alive, hence the new lock afterwards.
        std::optional<LaunchedTask<bool>> answer;
        if (const std::shared_ptr<MeetingCommands> self = weak.lock(); self && self->parts_.labellingCommandEnded) {
            answer = self->parts_.labellingCommandEnded(session.directory, result.code);
        }
        if (answer) {
            try {
                labelled = co_await *answer;
            } catch (const std::exception&) {
                // Without a usable answer the alert is worded as if no labels were left.
                labelled = false;
            }
        }
    }
    const std::shared_ptr<MeetingCommands> self = weak.lock();
    if (!self || !self->parts_.prompts.alert) co_return;
    const MeetingCommandPlan::EndAlert alert = MeetingCommandPlan::endAlert(action, commandTitle(session), result, labelled);
    self->parts_.prompts.alert(alert.message, alert.informative);
}

void MeetingCommands::maintenanceFinished(const std::string& sessionID) {
    std::optional<ReviewMaintenance::Hold> hold;
    if (const auto found = maintenanceOn_.find(sessionID); found != maintenanceOn_.end()) {
        // Copied out and erased before the callback below, so maintenanceOn() no longer lists the
        // meeting when its reviews take it back. A call for a meeting without a hold only ends the
        // mark and hands nothing back.
        hold = found->second;
        maintenanceOn_.erase(found);
    }
    if (SessionUses* const registry = uses()) registry->endUsing(sessionID);
    if (hold && parts_.reviewsTakeBack) parts_.reviewsTakeBack(sessionID, *hold);
}

void MeetingCommands::showSessionInUse(const SessionSummary& session, const std::optional<std::string>& doing) const {
    if (!parts_.prompts.alert) return;
    parts_.prompts.alert(MeetingCommandPlan::inUseMessage(commandTitle(session)), MeetingCommandPlan::inUseText(doing));
}

void MeetingCommands::sweepCommandOutputs(const std::filesystem::path& folder, const SystemEnv& env) {
    try {
        // The cutoff is wall time less the age: a sweep at 12:00 passes 11:00.
        ProcessSpawner::removeStaleFiles(folder, std::string(TemporaryArtifact::prefix), "",
                                         env.wallNow() - commandOutputAge, env);
    } catch (const std::exception&) {
        // Files left now go at a later launch.
    }
}

}  // namespace auren
