/*
 * Carries an automatic relabel through three steps: run() passes the gates and launches a listing,
 * listed() turns the rows into a plan and starts the command, and ended() clears up after the
 * child. relabelling_ spans these steps, while relabellingSessionID_ is set only once the command
 * has started. The mark in uses_ is taken before the launch and given back when the launch fails
 * or the child ends.
 */
#include "AurenMeeting/Workspace/Controller/AutoRelabelRunner.hpp"

#include <exception>
#include <utility>

#include "AurenMeeting/Workspace/Controller/AutoRelabelPlan.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"

namespace auren {

AutoRelabelRunner::AutoRelabelRunner(Setup setup)
    : main_(std::move(setup.main)),
      timer_(std::move(setup.timer)),
      maintenance_(std::move(setup.maintenance)),
      listing_(std::move(setup.listing)),
      meeting_(std::move(setup.meeting)),
      uses_(std::move(setup.uses)),
      now_(std::move(setup.now)),
      modelsInstalled_(setup.modelsInstalled ? std::move(setup.modelsInstalled) : [] { return false; }),
      sessionsUnderReview_(setup.sessionsUnderReview ? std::move(setup.sessionsUnderReview)
                                                     : [] { return std::set<std::string>{}; }),
      onChange_(setup.onChange ? std::move(setup.onChange) : [](const AutoRelabelChange&) {}),
      loadAttempts_(std::move(setup.loadAttempts)),
      saveAttempts_(std::move(setup.saveAttempts)) {}

// Without a loader the counts come from memory and last no longer than this runner.
RelabelAttempts AutoRelabelRunner::loadAttempts() const {
    return loadAttempts_ ? loadAttempts_() : attemptsInMemory_;
}

void AutoRelabelRunner::saveAttempts(const RelabelAttempts& attempts) {
    if (saveAttempts_) {
        saveAttempts_(attempts);
    } else {
        attemptsInMemory_ = attempts;
    }
}

void AutoRelabelRunner::run() {
    // Noted even when a gate below turns the check away, so a caller that spaces its checks by
    // lastRelabel() waits a full interval again.
    lastRelabel_ = timer_->now();
    if (!maintenance_ || relabelling_ || !meeting_->state().is<MeetingState::Idle>() || !modelsInstalled_()) return;
    // Set before the listing is launched, so that a second run() during the listing is turned
    // away.
    relabelling_ = true;
    auren::launch(main_, check(weak_from_this(), now_()));
}

// Locks the runner only to start the listing and to hand over the rows, so the wait in between
// does not keep it alive.
Task<void> AutoRelabelRunner::check(std::weak_ptr<AutoRelabelRunner> weak, Date checkedAt) {
    std::optional<Task<std::vector<SessionSummary>>> listing;
    if (const auto self = weak.lock()) {
        listing.emplace(self->listing_->list(checkedAt));
    } else {
        co_return;
    }
    const std::vector<SessionSummary> rows = co_await std::move(*listing);
    if (const auto self = weak.lock()) self->listed(rows, checkedAt);
}

void AutoRelabelRunner::listed(const std::vector<SessionSummary>& rows, Date checkedAt) {
    AutoRelabelPlan::Request request;
    request.listed = rows;
    request.excluded = sessionsUnderReview_();
    for (const auto& [id, use] : uses_->sessionsInUse()) request.excluded.insert(id);
    request.attempts = loadAttempts();
    // The gates of run() are read afresh, since a meeting may have started during the listing.
    request.modelsInstalled = modelsInstalled_();
    request.meetingActive = !meeting_->state().is<MeetingState::Idle>();
    request.now = now_();
    request.checkedAt = checkedAt;
    const AutoRelabelPlan plan = AutoRelabelPlan::make(request);
    if (!plan.meeting) {
        relabelling_ = false;
        return;
    }
    const std::string sessionID = plan.meeting->id;
    RelabelAttempts attempts = plan.attempts;
    // When the mark is refused, the pruned counts are still saved, but with no attempt added.
    if (!uses_->beginUsing(sessionID, relabelDoing)) {
        relabelling_ = false;
        saveAttempts(attempts);
        return;
    }

    std::weak_ptr<AutoRelabelRunner> weak = weak_from_this();
    auto onEnd = [weak, sessionID](std::int32_t status) {
        if (const auto self = weak.lock()) self->ended(sessionID, status);
    };
    try {
        // Both outputs discarded: the labelling leaves its outcome in the session folder.
        maintenance_->run({"session", "diarize", plan.meeting->directory.string(), "--json"}, std::move(onEnd));
    } catch (const std::exception& error) {
        meetingLog().error("Session %{public}s: automatic relabel could not start (%{public}s): %{private}s",
                           {sessionID, ProcessSpawner::logCategory(error), std::string(error.what())});
        relabelling_ = false;
        uses_->endUsing(sessionID);
        saveAttempts(attempts);
        return;
    }
    // Reached only when the launch did not throw, so a failed start costs no attempt. A session
    // without an entry counts from 0: its first attempt is 1, the next 2.
    const std::int64_t attempt = attempts[sessionID] + 1;
    attempts[sessionID] = attempt;
    relabellingSessionID_ = sessionID;
    onChange_({.sessionID = sessionID, .running = true});
    meetingLog().notice("Session %{public}s: relabelling automatically (attempt %{public}ld)",
                        {sessionID, std::to_string(attempt)});
    saveAttempts(attempts);
}

void AutoRelabelRunner::ended(const std::string& sessionID, std::int32_t status) {
    meetingLog().notice("Session %{public}s: automatic relabel ended with %{public}d",
                        {sessionID, std::to_string(status)});
    // Cleared before onChange_ is told and the use ends, so whoever reacts finds no relabel
    // running.
    relabelling_ = false;
    relabellingSessionID_.reset();
    onChange_({.sessionID = sessionID, .running = false});
    uses_->endUsing(sessionID);
}

}  // namespace auren
