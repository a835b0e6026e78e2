/*
 * Picks the meetings that are queued for a final transcript, either in a pass over a listing of
 * candidates or by a decision about one meeting that ended. Both read on a worker and return
 * through a callback that holds the object weakly; the picks then go into the queue and are
 * recorded as considered. A pass may hold summaries back until its result is in, and a review
 * waiting for a decision is released after it. The last methods watch the defaults' folder and act
 * when the clean-up setting differs from the value last seen.
 */
#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"
#include "AurenAppModel/BackgroundJobs/DeepTranscriptionConsidered.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/DeepTranscriptionCandidates.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"

// What the background jobs start by themselves: the final transcripts the
// app queues (the pass over the older meetings at launch, when final
// transcripts are switched on, when their model becomes installed, and the
// meeting that just ended, or another process's that became finished), and
// the clean-up's setting followed in the defaults.

namespace auren {

namespace {

using DeepCandidates =
    std::function<std::vector<DeepTranscriptionSchedule::Candidate>(const std::filesystem::path& root, Date now)>;
using DeepCandidate = std::function<DeepTranscriptionSchedule::Candidate(const std::filesystem::path& root,
                                                                         const std::string& sessionID, Date now)>;

// The listing on a worker; none when it failed or the workers are going.
Task<void> listDeepCandidates(std::weak_ptr<AppBackgroundJobs> weak, DeepCandidates list, std::filesystem::path root,
                              Date now, std::function<void(std::optional<std::vector<DeepTranscriptionSchedule::Candidate>>)> done) {
    std::optional<std::vector<DeepTranscriptionSchedule::Candidate>> found;
    try {
        found = co_await offload([list = std::move(list), root, now](std::stop_token) { return list(root, now); });
    } catch (...) {
        Log("meeting").error("Could not list the meetings for their final transcripts: %{public}s",
                             {errorDescription(std::current_exception())});
    }
    // A failed listing gets here too, with an empty optional, so the caller's bookkeeping is still
    // undone. The lock merely tests that the owner exists; the callback takes its own strong
    // reference.
    if (weak.lock()) done(std::move(found));
}

// One meeting's candidate on a worker; none when it could not be read.
Task<void> readDeepCandidate(std::weak_ptr<AppBackgroundJobs> weak, DeepCandidate read, std::filesystem::path root,
                             std::string sessionID, Date now,
                             std::function<void(std::optional<DeepTranscriptionSchedule::Candidate>)> done) {
    std::optional<DeepTranscriptionSchedule::Candidate> found;
    try {
        found = co_await offload(
            [read = std::move(read), root, sessionID, now](std::stop_token) { return read(root, sessionID, now); });
    } catch (...) {
        Log("meeting").error("Could not read the meeting %{public}s for its final transcript: %{public}s",
                             {sessionID, errorDescription(std::current_exception())});
    }
    if (weak.lock()) done(std::move(found));
}

}  // namespace

// Summaries are told of a start and an end whether or not a pass runs. A pass reports them in
// startReconcile and reconciled; when none starts, both are reported here at once.
void AppBackgroundJobs::reconcileDeepTranscription() {
    if (!summaries_) return;
    // With final transcripts off, nothing holds summaries back.
    if (!deepEnabled() || !startReconcile(true)) {
        meetingSummaryReconcileStarted();
        meetingSummaryReconcileEnded();
    }
}

void AppBackgroundJobs::reconcileFinalTranscripts() {
    if (deepEnabled()) startReconcile(false);
}

// Returns true once the listing is launched; reconciled() then follows with the same flag unless
// the object is gone. The refusals come before the hold is reported or the pass counted, so after
// false there is nothing to undo.
bool AppBackgroundJobs::startReconcile(bool holdsSummaries) {
    MeetingAppState* const st = state();
    if (!deep_ || !st || !st->controller) return false;
    if (holdsSummaries) meetingSummaryReconcileStarted();
    ++deepReconciling_;
    DeepCandidates list = parts_.deepCandidates;
    if (!list) {
        list = [env = parts_.env](const std::filesystem::path& root, Date now) {
            return DeepTranscriptionCandidates::list(root, now, env.get());
        };
    }
    // A failed listing is passed on as an empty one, because reconciled() must still lower the
    // count and end the hold on summaries.
    launch(parts_.main,
           listDeepCandidates(weak_from_this(), std::move(list), st->controller->root(), parts_.env.get().wallNow(),
                              [weak = weak_from_this(), holdsSummaries](auto found) {
                                  const auto self = weak.lock();
                                  if (!self) return;
                                  self->reconciled(found.value_or(std::vector<DeepTranscriptionSchedule::Candidate>{}),
                                                   holdsSummaries);
                              }));
    return true;
}

void AppBackgroundJobs::reconciled(const std::vector<DeepTranscriptionSchedule::Candidate>& candidates,
                                   bool holdsSummaries) {
    // Balances the increment in startReconcile and never lets the count fall below zero.
    deepReconciling_ = std::max(deepReconciling_ - 1, 0);
    // The setting is read again because it may have been switched off while the listing ran.
    // Nothing is queued or recorded then, but the steps after this block still run.
    if (deep_ && deepEnabled()) {
        const std::vector<DeepTranscriptionSchedule::Candidate> queued =
            DeepTranscriptionSchedule::reconcile(candidates, DeepTranscriptionConsidered::enabledSince(parts_.defaults),
                                                 DeepTranscriptionConsidered::load(parts_.defaults), deep_->queue());
        std::set<std::string> present;
        for (const auto& candidate : candidates) present.insert(candidate.sessionID);
        std::set<std::string> added;
        if (!queued.empty()) {
            DeepTranscriptionQueue queue = deep_->queue();
            const Date now = parts_.env.get().wallNow();
            for (const auto& candidate : queued) {
                queue.enqueue(candidate.sessionID, candidate.path, now, false);
                added.insert(candidate.sessionID);
            }
            deep_->setQueue(std::move(queue));
            log_.notice("Queued %{public}s meetings for their final transcripts", {std::to_string(queued.size())});
        }
        // A launch's listing names every meeting there is: the meetings gone
        // leave the list of those considered.
        DeepTranscriptionConsidered::add(parts_.defaults, added,
                                         holdsSummaries && !candidates.empty() ? std::optional(present) : std::nullopt);
    }
    if (holdsSummaries) {
        meetingSummaryReconcileEnded();
    } else {
        schedule();
    }
    jobsChanged();
}

// False means no read is under way, so a waiting review is released at once; after true, the
// read's callback releases it.
void AppBackgroundJobs::meetingEnded(const std::string& sessionID) {
    if (!decideAfterEnd(sessionID)) releaseReviewAfterDecision(sessionID);
}

// Returns whether a decision on the meeting is pending, including one that an earlier call
// started. Transcribable is assumed true here because it is known once the meeting is read;
// decidedAfterMeeting asks the rule again with the real value.
bool AppBackgroundJobs::decideAfterEnd(const std::string& sessionID) {
    if (deciding_.contains(sessionID)) return true;
    MeetingAppState* const st = state();
    if (!deep_ || !st || !st->controller) return false;
    // Cheap facts first: nothing is read while they already refuse.
    const DeepTranscriptionSchedule::MeetingEnd facts{
        .enabled = deepEnabled(),
        .modelInstalled = deepModelInstalled(),
        .transcribable = true,
        .queued = deep_->queue().contains(sessionID),
        .considered = DeepTranscriptionConsidered::load(parts_.defaults).contains(sessionID),
    };
    if (!DeepTranscriptionSchedule::queuesAfterMeeting(facts)) return false;
    deciding_.insert(sessionID);
    DeepCandidate read = parts_.deepCandidate;
    if (!read) {
        read = [env = parts_.env](const std::filesystem::path& root, const std::string& id, Date now) {
            return DeepTranscriptionCandidates::one(root, id, now, env.get());
        };
    }
    launch(parts_.main, readDeepCandidate(weak_from_this(), std::move(read), st->controller->root(), sessionID,
                                          parts_.env.get().wallNow(), [weak = weak_from_this(), sessionID](auto found) {
                                              const auto self = weak.lock();
                                              if (!self) return;
                                              // The ID is erased even after a failed read, so a
                                              // later call can decide anew. The decision must come
                                              // before the release: it may queue the meeting and
                                              // call schedule(), and the release then checks
                                              // whether a pass on that meeting is running or held
                                              // back.
                                              self->deciding_.erase(sessionID);
                                              if (found) self->decidedAfterMeeting(*found);
                                              self->releaseReviewAfterDecision(sessionID);
                                              self->jobsChanged();
                                          }));
    return true;
}

// Sends a waiting review one of three ways: kept until the running pass ends, kept while the echo
// catch-up holds the pass back, or opened now.
void AppBackgroundJobs::releaseReviewAfterDecision(const std::string& sessionID) {
    const auto waiting = reviewAfterDecision_.find(sessionID);
    if (waiting == reviewAfterDecision_.end()) return;
    // Copied before the erase, which destroys the entry the iterator points to.
    const AppReviewRequest request = waiting->second;
    reviewAfterDecision_.erase(waiting);
    // A pass that started on the meeting opens the review when it ends.
    if (coordinator_ && deep_ && coordinator_->runningSession(*deep_) == sessionID) {
        reviewAfterDeep_.insert_or_assign(sessionID, request);
        return;
    }
    // A pass that only the echo catch-up holds back (its scan at launch, or
    // older meetings' echo analysis) starts once that is over: the review,
    // open meanwhile, would keep it waiting until the review closed.
    if (coordinator_ && deep_ && echo_ &&
        AppReviewsBehindCatchUp::waits(sessionID,
                                       AppReviewsBehindCatchUp::jobs(*coordinator_, *deep_, *echo_, deepConditions()))) {
        behindCatchUp_.add(request);
        return;
    }
    if (reviews_.openReview) reviews_.openReview(request);
}

// Second half of decideAfterEnd, after the read. The setting, the model, the queue and the
// considered list are looked up again, since each may have changed meanwhile.
void AppBackgroundJobs::decidedAfterMeeting(const DeepTranscriptionSchedule::Candidate& candidate) {
    if (!deep_) return;
    const DeepTranscriptionSchedule::MeetingEnd facts{
        .enabled = deepEnabled(),
        .modelInstalled = deepModelInstalled(),
        .transcribable = candidate.transcribable,
        .queued = deep_->queue().contains(candidate.sessionID),
        .considered = DeepTranscriptionConsidered::load(parts_.defaults).contains(candidate.sessionID),
    };
    // A meeting that did not finish (its recorder failed) has nothing to
    // transcribe again.
    if (!candidate.finished || candidate.hasDeepTranscript || !DeepTranscriptionSchedule::queuesAfterMeeting(facts)) {
        return;
    }
    // The meeting has to be in the queue before schedule() runs, or that call could not find it.
    DeepTranscriptionQueue queue = deep_->queue();
    queue.enqueue(candidate.sessionID, candidate.path, parts_.env.get().wallNow(), false);
    deep_->setQueue(std::move(queue));
    DeepTranscriptionConsidered::add(parts_.defaults, {candidate.sessionID}, std::nullopt);
    log_.notice("Queued the meeting %{public}s for its final transcript", {candidate.sessionID});
    schedule();
}

// An empty string stands for no state or no model. Scheduling and the change notice follow whether
// or not a pass starts.
void AppBackgroundJobs::deepModelChecked(const std::optional<std::string>& from) {
    const MeetingAppState* const st = state();
    const std::string now = st && st->deepTranscriptionModel ? *st->deepTranscriptionModel : std::string();
    if (DeepTranscriptionSchedule::reconcilesOnModelChange(from, now)) reconcileFinalTranscripts();
    schedule();
    jobsChanged();
}

void AppBackgroundJobs::followAudioCleanupSetting() {
    cleanupSeen_ = MeetingAudioPreferences(parts_.defaults).cleanupAfterDays();
    if (!parts_.watchFolder) return;
    try {
        // The folder is watched, not the file alone, so notices can come for unrelated changes;
        // defaultsChanged filters them against the value remembered above.
        defaultsWatch_ = parts_.watchFolder(parts_.defaults.fileURL().parent_path(), [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->defaultsChanged();
        });
    } catch (const std::exception&) {
        log_.error("Cannot follow the audio clean-up setting: %{public}s", {errorDescription(std::current_exception())});
    }
}

// A change from 30 days to none counts, 30 to 30 does not. The new value is stored before the
// handler runs, so a repeated notice finds it equal and does nothing.
void AppBackgroundJobs::defaultsChanged() {
    const std::optional<std::int64_t> now = MeetingAudioPreferences(parts_.defaults).cleanupAfterDays();
    if (now == cleanupSeen_) return;
    cleanupSeen_ = now;
    audioCleanupSettingChanged();
}

}  // namespace auren
