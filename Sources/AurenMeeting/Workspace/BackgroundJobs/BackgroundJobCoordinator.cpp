/*
 * Runs one background job at a time, chosen from what the kinds offer, and keeps the dates before
 * which failed work is not tried again. A pass lets the kinds look for work, collects their picks,
 * has BackgroundJobOrder choose one and starts it, with a preparation on a worker first if the
 * kind wants one. The job's end reaches finish, which records any delay, empties the slot running_
 * and leads to another pass. Steps that resume later ask holding whether the slot is still theirs.
 * The state has no lock and relies on the main executor.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <stop_token>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobOrder.hpp"

namespace auren {

namespace {

const Log& coordinatorLog() {
    static const Log log("meeting");
    return log;
}

// `seconds` after `date`. Seconds beyond a thousand years either way count as
// that much and a NaN as none, so that a kind's odd back-off never overflows
// the date.
Date secondsAfter(Date date, double seconds) {
    constexpr double bound = 1000.0 * 366 * 24 * 3600;
    // Must come before the clamp: NaN compares false with both bounds, so std::clamp would pass it
    // on to the conversion into ticks.
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::clamp(seconds, -bound, bound);
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// The result must be held by a shared_ptr, because preparations and exit callbacks find their way
// back through weak_from_this.
std::shared_ptr<BackgroundJobCoordinator> BackgroundJobCoordinator::make(std::shared_ptr<Executor> main,
                                                                         std::shared_ptr<BackgroundJobRunner> runner,
                                                                         std::vector<Kind> kinds,
                                                                         Environment environment) {
    return std::shared_ptr<BackgroundJobCoordinator>(
        new BackgroundJobCoordinator(std::move(main), std::move(runner), std::move(kinds), std::move(environment)));
}

BackgroundJobCoordinator::BackgroundJobCoordinator(std::shared_ptr<Executor> main,
                                                   std::shared_ptr<BackgroundJobRunner> runner,
                                                   std::vector<Kind> kinds, Environment environment)
    : main_(std::move(main)),
      runner_(std::move(runner)),
      kinds_(std::move(kinds)),
      environment_(withClock(std::move(environment))) {}

BackgroundJobCoordinator::Environment BackgroundJobCoordinator::withClock(Environment environment) {
    // The lambda holds a reference to the SystemEnv, which must therefore outlive the coordinator.
    if (!environment.now) environment.now = [env = environment.env] { return env.get().wallNow(); };
    return environment;
}

// Kinds are told apart by address, here and as keys of retries_, so two objects of the same class
// count as two kinds.
std::optional<std::string> BackgroundJobCoordinator::runningSession(const BackgroundJobKind& kind) const {
    if (running_ && running_->kind.get() == &kind) return running_->sessionID;
    return std::nullopt;
}

std::optional<std::string> BackgroundJobCoordinator::heldBehindCatchUp(const BackgroundJobKind& kind) const {
    if (heldBehindCatchUp_ && heldBehindCatchUp_->kind == &kind) return heldBehindCatchUp_->sessionID;
    return std::nullopt;
}

std::optional<ReviewMaintenance::Hold> BackgroundJobCoordinator::reviewHold(const std::string& sessionID) const {
    if (running_ && running_->sessionID == sessionID) return running_->hold;
    return std::nullopt;
}

// The question for a step that comes back later: is this kind's job on this meeting still the one
// in the slot?
bool BackgroundJobCoordinator::holding(const BackgroundJobKind& kind, const std::string& sessionID) const {
    return running_ && running_->kind.get() == &kind && running_->sessionID == sessionID;
}

BackgroundJobHolds BackgroundJobCoordinator::holds(const BackgroundJobKind& kind, bool busy,
                                                   const std::set<std::string>& inUse, Date now) const {
    BackgroundJobHolds holds;
    holds.meetingBusy = busy;
    holds.inUse = inUse;
    if (const auto record = retries_.find(&kind); record != retries_.end()) {
        for (const auto& [sessionID, entry] : record->second.delays) {
            // An entry without a date has expired and stays in the map just for its attempt count,
            // so it holds nothing back.
            if (entry.until) holds.delayedUntil.emplace(sessionID, *entry.until);
        }
        holds.retryAfter = record->second.retryAfter;
    }
    holds.running = runningSession(kind);
    // Not known yet at this point; picks fills it in once the kinds have been asked.
    holds.askedForWaiting = false;
    holds.now = now;
    return holds;
}

void BackgroundJobCoordinator::schedule(bool catchUpOnly) {
    // An end recorded inside a pass (its command could not start) leaves its
    // pass and its settling here: the passes run one after the other, then
    // the kinds settle, the last end first, as if each end had passed again
    // within its own call, without one call nesting inside the other.
    const std::size_t settledBefore = settling_.size();
    // A schedule called from inside a pass must not use up the outer pass's request for another
    // round, so that request is set aside here and put back below.
    const bool outerPassAgain = std::exchange(passAgain_, false);
    ++passDepth_;
    // The first round may be limited to catch-up jobs; the repeats are full passes, like the one
    // finish asks for outside a pass.
    pass(catchUpOnly);
    while (std::exchange(passAgain_, false)) pass(false);
    // Lowered before the kinds settle, so that a job ended from within settled of the outermost
    // call schedules for itself instead of waiting for a round that will not come.
    --passDepth_;
    passAgain_ = outerPassAgain;
    // Takes this call's own entries and leaves those of an outer one. They are moved out first
    // because settled may schedule again and grow settling_ during the loop.
    std::vector<std::pair<Kind, std::string>> settling(std::make_move_iterator(settling_.begin() + settledBefore),
                                                       std::make_move_iterator(settling_.end()));
    settling_.resize(settledBefore);
    // If A and then B failed to start, B settles before A, the order nested calls would have
    // given.
    for (auto entry = settling.rbegin(); entry != settling.rend(); ++entry) entry->first->settled(entry->second);
}

void BackgroundJobCoordinator::pass(bool catchUpOnly) {
    for (const auto& kind : kinds_) kind->willLook(runningSession(*kind));
    const Date now = environment_.now();
    // Comes before any holds are built, so a wait that ends exactly now no longer keeps a meeting
    // back in this pass.
    expireRetries(now);
    const bool busy = environment_.meetingBusy();
    if (!catchUpOnly) {
        const std::set<std::string> inUse = environment_.sessionsInUse();
        for (const auto& kind : kinds_) kind->lookForWork(holds(*kind, busy, inUse, now));
    }
    // The kinds have looked for work even though the slot is taken; picking waits until the job
    // ends.
    if (running_) {
        // A catch-up job in hand still holds back what it held back.
        if (running_->priority != BackgroundJobPriority::catchUp) heldBehindCatchUp_.reset();
        environment_.changed();
        return;
    }

    lock_ = environment_.lockState ? environment_.lockState()
                                   : DeepTranscriptionLock::state(DeepTranscriptionLock::file(), environment_.env);
    // Read again, not reused from above, because the kinds' looks may have changed it.
    const std::set<std::string> inUse = environment_.sessionsInUse();
    bool askedFor = false;
    // Settled before any pick is made, since the answer of one kind is passed to the others
    // through their holds.
    for (const auto& kind : kinds_) {
        if (kind->askedForWaiting(holds(*kind, busy, inUse, now))) {
            askedFor = true;
            break;
        }
    }
    auto found = picks(busy, inUse, askedFor, now);
    if (catchUpOnly) {
        std::erase_if(found, [](const auto& entry) { return entry.second.priority != BackgroundJobPriority::catchUp; });
    }

    BackgroundJobOrder::Situation situation;
    // A meeting in progress or a transcription lock held elsewhere blocks in the same way; what
    // still may run then is for BackgroundJobOrder to say.
    situation.blocked = busy || lock_.held;
    situation.askedForWaiting = askedFor;
    situation.askedForFinding = std::any_of(kinds_.begin(), kinds_.end(), [](const Kind& kind) {
        return kind->askedForFinding();
    });
    situation.catchUpPending =
        std::any_of(kinds_.begin(), kinds_.end(), [](const Kind& kind) { return kind->finding(); });
    // Runs parallel to found, so the index that BackgroundJobOrder returns is also the index of
    // the pick.
    std::vector<BackgroundJobPriority> priorities;
    priorities.reserve(found.size());
    for (const auto& entry : found) priorities.push_back(entry.second.priority);
    // A catch-up-only pass leaves the other kinds' picks unweighed.
    if (!catchUpOnly) noteHeldBehindCatchUp(found, priorities, situation);

    const auto chosen = BackgroundJobOrder::next(priorities, situation);
    if (!chosen) {
        environment_.changed();
        return;
    }
    auto [kind, pick] = std::move(found[*chosen]);
    start(std::move(kind), std::move(pick));
}

void BackgroundJobCoordinator::noteHeldBehindCatchUp(const std::vector<std::pair<Kind, BackgroundJobPick>>& found,
                                                     const std::vector<BackgroundJobPriority>& priorities,
                                                     const BackgroundJobOrder::Situation& situation) {
    heldBehindCatchUp_.reset();
    for (std::size_t index = 0; index < found.size(); ++index) {
        // The first held pick in the order of found wins: if entries 1 and 2 are both held, entry
        // 1 is remembered.
        if (BackgroundJobOrder::heldByCatchUp(priorities, situation, index)) {
            heldBehindCatchUp_ = HeldPick{found[index].first.get(), found[index].second.sessionID};
            return;
        }
    }
}

// Takes at most one pick from a kind, in the order of kinds_.
std::vector<std::pair<BackgroundJobCoordinator::Kind, BackgroundJobPick>>
BackgroundJobCoordinator::picks(bool busy, const std::set<std::string>& inUse, bool askedFor, Date now) {
    std::vector<std::pair<Kind, BackgroundJobPick>> found;
    for (const auto& kind : kinds_) {
        BackgroundJobHolds kindHolds = holds(*kind, busy, inUse, now);
        kindHolds.askedForWaiting = askedFor;
        // A kind that waits as a whole is not even asked for a pick.
        if (!kindHolds.retryOver()) continue;
        if (auto pick = kind->next(kindHolds)) found.emplace_back(kind, std::move(*pick));
    }
    return found;
}

void BackgroundJobCoordinator::expireRetries(Date now) {
    for (auto& [kind, record] : retries_) {
        if (record.retryAfter && *record.retryAfter <= now) record.retryAfter.reset();
        for (auto& [sessionID, entry] : record.delays) {
            // The date goes but the entry stays, so a meeting that fails again after two attempts
            // counts its third, not its first.
            if (entry.until && *entry.until <= now) entry.until.reset();
        }
    }
}

void BackgroundJobCoordinator::start(Kind kind, BackgroundJobPick pick) {
    std::optional<ReviewMaintenance::Hold> hold;
    if (const auto command = kind->reviewHold()) hold.emplace(*command);
    // The slot is filled before the environment is called, so a callback that asks sees this job,
    // and a pass begun from there finds the slot taken. The handle stays null until the command
    // starts.
    running_ = Running{kind, pick.sessionID, hold, nullptr, false, pick.priority};
    // When the meeting cannot be taken, the job is put off as a failed attempt. released is not
    // called, as nothing was taken.
    if (!environment_.beginUsing(pick.sessionID, kind->runningText())) {
        running_.reset();
        delay(*kind, pick.sessionID);
        environment_.changed();
        return;
    }
    environment_.changed();
    // An empty preparation means that nothing needs checking and the command starts at once.
    if (auto preparation = kind->preparation(pick)) {
        auren::launch(main_, prepare(weak_from_this(), std::move(kind), std::move(pick), std::move(preparation)));
        return;
    }
    launch(std::move(kind), std::move(pick));
}

// Holds the coordinator weakly, so a long check does not keep it alive, but the kind strongly, so
// the kind is there when the answer arrives.
Task<void> BackgroundJobCoordinator::prepare(std::weak_ptr<BackgroundJobCoordinator> coordinator, Kind kind,
                                             BackgroundJobPick pick, BackgroundJobKind::Preparation preparation) {
    auto preparing = offload([preparation = std::move(preparation)](std::stop_token) { return preparation(); });
    std::optional<bool> answer;
    try {
        answer = co_await std::move(preparing);
    } catch (...) {
        // A preparation that failed, or that the worker pool dropped while
        // shutting down, ends the job as stopped.
    }
    const auto self = coordinator.lock();
    if (!self) co_return;
    if (!answer) {
        // The slot may have changed hands during the wait, and finishing would then end someone
        // else's job.
        if (self->holding(*kind, pick.sessionID)) {
            self->finish(kind, pick.sessionID, BackgroundJobEnd::stopped());
        }
        co_return;
    }
    self->prepared(std::move(kind), std::move(pick), *answer);
}

void BackgroundJobCoordinator::prepared(Kind kind, BackgroundJobPick pick, bool answer) {
    if (!holding(*kind, pick.sessionID)) return;
    // A no ends the job as the kind decides, which for the audio clean-up means it is done with
    // the meeting; the stop below records no verdict on it.
    if (!answer) {
        const BackgroundJobEnd end = kind->nothingToDo(pick.sessionID);
        finish(std::move(kind), pick.sessionID, end);
        return;
    }
    // Time has passed since the pick. preempt cannot stop a job that has no handle yet, so a
    // meeting that began during the preparation is noticed here.
    if (environment_.meetingBusy() || !kind->stillWanted(pick)) {
        finish(std::move(kind), pick.sessionID, BackgroundJobEnd::stopped());
        return;
    }
    launch(std::move(kind), std::move(pick));
}

// Starts the command and has its exit come back to exited. The callback holds the coordinator
// weakly, so an exit after its end is dropped.
void BackgroundJobCoordinator::launch(Kind kind, BackgroundJobPick pick) {
    std::shared_ptr<BackgroundJobHandle> handle;
    std::optional<std::string> failure;
    try {
        handle = kind->start(*runner_, pick.command,
                             [coordinator = weak_from_this(), kind, sessionID = pick.sessionID](
                                 CommandResult<std::any> result) {
                                 if (const auto self = coordinator.lock()) {
                                     self->exited(kind, sessionID, std::move(result));
                                 }
                             });
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // Handled outside the try block, so an exception thrown by finish is not mistaken for a failed
    // start.
    if (failure) {
        coordinatorLog().error("Cannot start %{public}s: %{private}s", {Unicode::lowercased(kind->name()), *failure});
        const BackgroundJobEnd end = kind->startFailed(pick.sessionID);
        finish(std::move(kind), pick.sessionID, end);
        return;
    }
    // If the exit was handled before start returned, the slot is empty or belongs to another job,
    // and this handle must not go into it.
    if (holding(*kind, pick.sessionID)) running_->handle = handle;
    coordinatorLog().notice("%{public}s of %{public}s started", {kind->name(), pick.sessionID});
}

void BackgroundJobCoordinator::exited(Kind kind, std::string sessionID, CommandResult<std::any> result) {
    // Read before finish empties the slot, which holds the flag. A job no longer in the slot
    // counts as not preempted.
    const bool preempted = holding(*kind, sessionID) && running_->preempted;
    coordinatorLog().notice("%{public}s of %{public}s ended with %{public}d",
                        {kind->name(), sessionID, std::to_string(result.code)});
    const BackgroundJobEnd end = kind->endOf(sessionID, result, preempted);
    finish(std::move(kind), std::move(sessionID), end);
}

// Ends the job in the slot: records the delay its end calls for, hands the meeting back and lets
// the next job be found. An end that matches none of the branches records no delay.
void BackgroundJobCoordinator::finish(Kind kind, std::string sessionID, BackgroundJobEnd end) {
    const Date now = environment_.now();
    if (end.is<BackgroundJobEnd::Finished>()) {
        if (const auto record = retries_.find(kind.get()); record != retries_.end()) {
            // The attempt count goes with the entry, so a later failure of this meeting starts
            // again at 1.
            record->second.delays.erase(sessionID);
        }
    } else if (end.is<BackgroundJobEnd::RetryMeeting>()) {
        delay(*kind, sessionID);
    } else if (end.is<BackgroundJobEnd::RetryAll>()) {
        // Holds back the whole kind, not just this meeting. The delay is the coordinator's own,
        // not the kind's retryDelay function.
        retries_[kind.get()].retryAfter = secondsAfter(now, retryDelay);
    } else if (const auto seconds = end.waitSeconds()) {
        // Sets the date without raising the attempt count, unlike delay.
        retries_[kind.get()].delays[sessionID].until = secondsAfter(now, *seconds);
    }

    // Copied out because released still needs the hold after the slot is emptied, and the slot
    // must be empty before the callbacks run.
    std::optional<ReviewMaintenance::Hold> hold = running_ ? running_->hold : std::nullopt;
    running_.reset();
    environment_.released(kind, sessionID, hold);
    environment_.changed();
    if (passDepth_ > 0) {
        // Within a pass, which makes this pass and settles the kind after it.
        passAgain_ = true;
        settling_.emplace_back(std::move(kind), std::move(sessionID));
        return;
    }
    // The next job is chosen before the kind settles, the same order as in schedule.
    schedule(false);
    kind->settled(sessionID);
}

void BackgroundJobCoordinator::delay(BackgroundJobKind& kind, const std::string& sessionID) {
    std::int64_t attempts = 1;
    if (const auto record = retries_.find(&kind); record != retries_.end()) {
        if (const auto entry = record->second.delays.find(sessionID); entry != record->second.delays.end()) {
            // With 2 attempts on record the kind is asked for the delay of attempt 3; a meeting
            // without an entry starts at 1.
            attempts = entry->second.attempts + 1;
        }
    }
    const Date until = secondsAfter(environment_.now(), kind.retryDelay(attempts));
    retries_[&kind].delays[sessionID] = Delay{attempts, until};
}

// Stops the running job once a meeting is busy. The end of a meeting starts nothing here.
void BackgroundJobCoordinator::meetingStateChanged() {
    if (!environment_.meetingBusy() || !running_) return;
    // A copy, so the kind stays alive even if a callback within preempt empties the slot.
    const Kind kind = running_->kind;
    preempt(*kind, "for a meeting");
}

void BackgroundJobCoordinator::preempt(const BackgroundJobKind& kind, const std::string& reason) {
    // A second call does nothing, and a job still in its preparation has no handle to stop;
    // prepared looks at the meeting state itself.
    if (!running_ || running_->kind.get() != &kind || running_->preempted || !running_->handle) return;
    // The flag is set just when terminate reports success, so a command that ended by itself is
    // not judged as preempted. The slot stays taken until the exit arrives.
    if (!running_->handle->terminate()) return;
    running_->preempted = true;
    coordinatorLog().notice("%{public}s of %{public}s stopped %{public}s", {kind.name(), running_->sessionID, reason});
    environment_.changed();
}

// Leaves the preempted flag alone, so the kind judges this exit like any other unless the job was
// already being preempted.
void BackgroundJobCoordinator::stop(const BackgroundJobKind& kind, const std::string& sessionID) {
    if (holding(kind, sessionID) && running_->handle) running_->handle->terminate();
}

void BackgroundJobCoordinator::cancel(const BackgroundJobKind& kind, const std::string& sessionID) {
    if (holding(kind, sessionID)) {
        if (running_->handle) running_->handle->terminate();
        // Clears an earlier preemption too, so the kind sees an ordinary end instead of one to be
        // taken up again.
        running_->preempted = false;
    }
    // Done even when the meeting is not running, so a cancelled meeting waiting for its retry
    // loses its delay as well.
    clearDelay(kind, sessionID);
}

void BackgroundJobCoordinator::clearDelay(const BackgroundJobKind& kind, const std::string& sessionID) {
    // Removes the attempt count along with the date, whereas an expired delay keeps its count.
    if (const auto record = retries_.find(&kind); record != retries_.end()) record->second.delays.erase(sessionID);
}

// Lifts the wait of the whole kind; the delays of single meetings stay.
void BackgroundJobCoordinator::clearRetry(const BackgroundJobKind& kind) {
    if (const auto record = retries_.find(&kind); record != retries_.end()) record->second.retryAfter.reset();
}

// The earliest date at which something held back may run again, or none when nothing waits. With a
// kind waiting until 12:10 and meetings until 12:05 and 12:30, it is 12:05. A date already past
// still counts until the next pass clears it.
std::optional<Date> BackgroundJobCoordinator::nextRetry() const {
    std::optional<Date> earliest;
    const auto consider = [&earliest](const std::optional<Date>& date) {
        if (date && (!earliest || *date < *earliest)) earliest = date;
    };
    for (const auto& [kind, record] : retries_) {
        consider(record.retryAfter);
        for (const auto& [sessionID, entry] : record.delays) consider(entry.until);
    }
    return earliest;
}

}  // namespace auren
