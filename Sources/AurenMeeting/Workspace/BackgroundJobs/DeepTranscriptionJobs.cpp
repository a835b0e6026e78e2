/*
 * Keeps the queue of meetings waiting for a final transcript and answers the coordinator from it.
 * A look starts with `willLook`, which may drop automatic items, and `next` then turns the
 * schedule's decision into a pick. When the pass is over, `ended` sorts its result and stores a
 * report, which `settled` later hands to the app. Queue changes are made on a copy and go through
 * `setQueue`, so the member and the saved queue change together.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/DeepTranscriptionJobs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace auren {

DeepTranscriptionJobs::DeepTranscriptionJobs(Setup setup)
    : queue_(std::move(setup.queue)),
      save_(std::move(setup.save)),
      conditions_(std::move(setup.conditions)),
      exists_(std::move(setup.exists)) {}

// Replaces the items that `firstItem` points into, so a pointer obtained earlier must not be used
// after this call.
void DeepTranscriptionJobs::setQueue(DeepTranscriptionQueue queue) {
    queue_ = std::move(queue);
    save_(queue_);
}

BackgroundJobCommand DeepTranscriptionJobs::command(const DeepTranscriptionQueue::Item& item) {
    BackgroundJobCommand command{{"session", "deep-transcribe", item.path, "--json"}, "deep", "deep-err",
                                 maxOutputBytes};
    if (DeepTranscriptionSchedule::forces(item)) command.arguments.emplace_back("--force");
    return command;
}

bool DeepTranscriptionJobs::pathExists(const std::string& path) {
    struct ::stat status {};
    // The link itself is examined, not its target. Any failure of the call, such as a denied
    // parent folder, also counts as nothing there.
    return ::lstat(path.c_str(), &status) == 0;
}

void DeepTranscriptionJobs::willLook(const std::optional<std::string>& running) {
    const Conditions conditions = conditions_();
    DeepTranscriptionQueue queue = queue_;
    if (!conditions.enabled) queue.removeAutomatic(running);
    setQueue(std::move(queue));  // saved at every look, changed or not
}

std::optional<BackgroundJobPick> DeepTranscriptionJobs::next(const BackgroundJobHolds& holds) {
    const Conditions conditions = conditions_();
    DeepTranscriptionSchedule::Situation situation;
    situation.enabled = conditions.enabled;
    situation.modelInstalled = conditions.modelInstalled;
    situation.power = conditions.power;
    situation.meetingBusy = holds.meetingBusy;
    situation.running = holds.running;
    situation.inUse = holds.inUse;
    for (const auto& [sessionID, until] : holds.delayedUntil) {
        // A delay that ends exactly at `holds.now` is already over and no longer holds the meeting
        // back.
        if (until > holds.now) situation.delayed.insert(sessionID);
    }

    // The schedule works on a copy, so comparing it with the member shows whether the decision
    // changed the queue and a save is due.
    DeepTranscriptionQueue present = queue_;
    const auto decision = DeepTranscriptionSchedule::nextPresent(present, situation, exists_);
    if (present != queue_) setQueue(std::move(present));
    if (decision.kind != DeepTranscriptionSchedule::Decision::Kind::run) return std::nullopt;

    // Looked up only after the queue was replaced, because the pick has to be built from an item
    // that is still in it.
    const auto* item = firstItem(decision.sessionID);
    if (!item) return std::nullopt;
    return BackgroundJobPick{item->sessionID, item->path,
                             item->runNow ? BackgroundJobPriority::askedFor : BackgroundJobPriority::automatic,
                             command(*item)};
}

bool DeepTranscriptionJobs::askedForWaiting(const BackgroundJobHolds& holds) {
    if (!conditions_().modelInstalled) return false;
    if (!holds.retryOver()) return false;
    // A pending run-now entry counts by itself; being in use or delayed is checked only for the
    // items below.
    if (std::any_of(queue_.pending.begin(), queue_.pending.end(), [](const auto& item) { return item.runNow; })) {
        return true;
    }
    return std::any_of(queue_.items.begin(), queue_.items.end(), [&](const DeepTranscriptionQueue::Item& item) {
        return item.runNow && !holds.inUse.contains(item.sessionID) && holds.delayOver(item.sessionID);
    });
}

BackgroundJobEnd DeepTranscriptionJobs::ended(const std::string& sessionID,
                                              const CommandResult<PostProcessingRecord>& result, bool preempted) {
    using PassEnd = DeepTranscriptionSchedule::PassEnd;
    std::optional<DeepTranscriptionQueue::Item> item;
    // The item is copied, since removing a done meeting below would leave the pointer dangling
    // while the report still needs it.
    if (const auto* found = firstItem(sessionID)) item = *found;
    const PassEnd end = DeepTranscriptionSchedule::passEnded(result.code, preempted, result.errors);
    // Stored before the end is acted on, whatever its kind, so that `settled` finds a report. A
    // second end of the same meeting before it settles replaces the first.
    reports_.insert_or_assign(sessionID, PassReport{sessionID, item, end, result});

    switch (end.kind) {
        case PassEnd::Kind::done: {
            DeepTranscriptionQueue queue = queue_;
            queue.remove(sessionID);
            setQueue(std::move(queue));
            return BackgroundJobEnd::finished();
        }
        // Preempted and retried passes leave the item queued, so a later look can pick it again.
        case PassEnd::Kind::keepPreempted:
            return BackgroundJobEnd::stopped();
        case PassEnd::Kind::retryLater:
            return end.global ? BackgroundJobEnd::retryAll() : BackgroundJobEnd::retryMeeting();
    }
    return BackgroundJobEnd::finished();
}

double DeepTranscriptionJobs::retryDelay(std::int64_t attempts) {
    (void)attempts;
    // The wait does not grow: the first and the tenth attempt are both followed by 60 seconds.
    return retrySeconds;
}

void DeepTranscriptionJobs::settled(const std::string& sessionID) {
    const auto report = reports_.find(sessionID);
    if (report == reports_.end()) return;
    // The report leaves the map before the app hears of it, so a callback that reads `reports()`
    // or settles the same meeting again does not meet it twice.
    const PassReport taken = std::move(report->second);
    reports_.erase(report);
    onEnded(taken);
}

const DeepTranscriptionQueue::Item* DeepTranscriptionJobs::firstItem(std::string_view sessionID) const {
    const auto item = std::find_if(queue_.items.begin(), queue_.items.end(),
                                   [&](const DeepTranscriptionQueue::Item& candidate) {
                                       return candidate.sessionID == sessionID;
                                   });
    // The pointer refers into `queue_` and holds only until the queue next changes.
    return item == queue_.items.end() ? nullptr : &*item;
}

}  // namespace auren
