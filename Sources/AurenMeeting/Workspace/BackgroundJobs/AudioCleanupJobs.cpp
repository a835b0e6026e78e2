/*
 * Finds meetings whose audio may go and offers them, one at a time, as clean-up commands. A look
 * starts a listing on a worker thread; its rows come back to the main executor, where next picks
 * from them. The picked meeting is read afresh by the preparation, again on a worker, and
 * stillWanted then checks what may have changed meanwhile. Unless the run was preempted,
 * endSession drops the meeting and notes it in ended_, which keeps later scans from bringing it
 * back.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/AudioCleanupJobs.hpp"

#include <algorithm>
#include <stop_token>
#include <utility>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/AudioCleanupPolicy.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"

namespace auren {

namespace {

const Log& audioCleanupLog() {
    static const Log log("meeting");
    return log;
}

}  // namespace

std::shared_ptr<AudioCleanupJobs> AudioCleanupJobs::make(std::shared_ptr<Executor> main,
                                                         Dependencies dependencies) {
    return std::make_shared<AudioCleanupJobs>(std::move(main), std::move(dependencies));
}

// The dependencies are completed once and then shared as const, so a worker can read them without
// a lock and keep them after this object is gone.
AudioCleanupJobs::AudioCleanupJobs(std::shared_ptr<Executor> main, Dependencies dependencies)
    : main_(std::move(main)), dependencies_(std::make_shared<const Dependencies>(withClock(std::move(dependencies)))) {}

AudioCleanupJobs::Dependencies AudioCleanupJobs::withClock(Dependencies dependencies) {
    // The lambdas here copy the reference, not the SystemEnv, so the environment must outlive any
    // worker still using them.
    if (!dependencies.clock) dependencies.clock = [env = dependencies.env] { return env.get().wallNow(); };
    if (!dependencies.list) {
        dependencies.list = [env = dependencies.env](const std::filesystem::path& root, Date now) {
            return defaultList(root, now, env);
        };
    }
    if (!dependencies.read) {
        dependencies.read = [env = dependencies.env](const std::filesystem::path& session, Date now) {
            return SessionAudioCleanupCommand::catalogRow(session, now, env);
        };
    }
    if (!dependencies.audioNeeded) {
        dependencies.audioNeeded = [env = dependencies.env](const std::filesystem::path& session,
                                                            const std::optional<std::string>& transcriptID) {
            return AudioCleanupPolicy::audioNeeded(session, transcriptID, env);
        };
    }
    return dependencies;
}

BackgroundJobCommand AudioCleanupJobs::command(const std::filesystem::path& session, std::int64_t days) {
    // The days travel with the command, so it judges the age by the number the meeting was picked
    // with: 30 becomes "--older-than 30".
    return BackgroundJobCommand{
        {"session", "clean-audio", session.string(), "--older-than", std::to_string(days), "--json"},
        "audio-cleanup",
        "audio-cleanup-err",
        maxOutputBytes};
}

std::vector<SessionSummary> AudioCleanupJobs::defaultList(const std::filesystem::path& root, Date now,
                                                          const SystemEnv& env) {
    return SessionCatalog::list(root, now, env);
}

bool AudioCleanupJobs::defaultDeletionUnfinished(const std::filesystem::path& session) {
    return SessionDeletion::audioDeletionUnfinished(session);
}

void AudioCleanupJobs::lookForWork(const BackgroundJobHolds& holds) {
    if (!olderThanDays() || !root || scanning_) return;
    // With the last look at 10:00, a look at 10:59 returns here and one at 11:00 lists again.
    if (scannedAt_ && holds.now < *scannedAt_ + rescanAfter) return;
    // Set before the launch: set afterwards, it could overwrite the reset of a scan that had
    // already finished and block later looks.
    scanning_ = true;
    auren::launch(main_, scanFolder(weak_from_this(), *root, holds.now, dependencies_));
}

Task<void> AudioCleanupJobs::scanFolder(std::weak_ptr<AudioCleanupJobs> kind, std::filesystem::path root, Date now,
                                        std::shared_ptr<const Dependencies> dependencies) {
    std::optional<Scan> found;
    try {
        found = co_await offload([root, now, dependencies](std::stop_token) {
            Scan scan;
            scan.rows = dependencies->list(root, now);
            for (const auto& row : scan.rows) {
                // Rows that still have their audio skip this check, as there is no begun deletion
                // to finish.
                if (row.audioDeleted && dependencies->deletionUnfinished(row.directory)) scan.unfinished.insert(row.id);
            }
            return scan;
        });
    } catch (...) {
        // A listing that failed, or a worker pool shutting down: the rows
        // stay as they were and the next look lists again.
    }
    const auto self = kind.lock();
    if (!self) co_return;
    self->scanFinished(now, std::move(found));
}

void AudioCleanupJobs::scanFinished(Date startedAt, std::optional<Scan> found) {
    scanning_ = false;
    // scannedAt_ stays as it was, so a failed listing does not use up the hour.
    if (!found) return;
    candidates_ = std::move(found->rows);
    // Oldest first, because next takes the first match; rows created at the same time keep the
    // listing's order.
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const SessionSummary& a, const SessionSummary& b) { return a.createdAt < b.createdAt; });
    // Adds to the ids of earlier scans; an id leaves this set in endSession, not because a later
    // scan missed it.
    unfinished_.merge(found->unfinished);
    // The hour runs from the look, not from the end of the listing: one begun at 10:00 that takes
    // five minutes allows the next at 11:00.
    scannedAt_ = startedAt;
    onScanned();
}

std::optional<BackgroundJobPick> AudioCleanupJobs::next(const BackgroundJobHolds& holds) {
    const auto days = olderThanDays();
    if (!days || waiting()) return std::nullopt;
    const std::set<std::string> waitingFor = pending();
    // What both searches below demand: not ended, in use, running, delayed or live.
    const auto free = [&](const SessionSummary& row) {
        return !ended_.contains(row.id) && !holds.inUse.contains(row.id) && holds.running != row.id &&
               holds.delayOver(row.id) && !MeetingActionPolicy::isLive(row);
    };
    // Cut-short deletions go first and skip the eligibility rule, which would refuse them because
    // their audio is already marked deleted.
    auto found = std::find_if(candidates_.begin(), candidates_.end(),
                              [&](const SessionSummary& row) { return unfinished_.contains(row.id) && free(row); });
    if (found == candidates_.end()) {
        found = std::find_if(candidates_.begin(), candidates_.end(), [&](const SessionSummary& row) {
            // No folder check is made here, since it reads several files and this runs on the main
            // executor; the preparation makes it on a worker.
            return free(row) &&
                   AudioCleanupPolicy::eligible(row, holds.now, *days, waitingFor, false, std::nullopt);
        });
    }
    if (found == candidates_.end()) return std::nullopt;
    // Kept so that stillWanted can tell whether the setting changed after the pick.
    pickedDays_.insert_or_assign(found->id, *days);
    return BackgroundJobPick{found->id, found->directory, BackgroundJobPriority::automatic,
                             command(found->directory, *days)};
}

// The hooks are called here, on the main executor, and their answers copied into the returned
// function, which must not call them from its worker.
BackgroundJobKind::Preparation AudioCleanupJobs::preparation(const BackgroundJobPick& pick) {
    const auto days = olderThanDays();
    if (!days) return [] { return false; };
    // Owns what it uses: it runs on a worker thread and may outlive the kind.
    return [days = *days, waitingFor = pending(), folder = std::filesystem::path(pick.path),
            dependencies = dependencies_] {
        const Date now = dependencies->clock();
        const SessionSummary row = dependencies->read(folder, now);
        // A row already marked deleted can only be a deletion to finish; the rule below would
        // refuse it.
        if (row.audioDeleted) return AudioCleanupPolicy::finishes(row, dependencies->deletionUnfinished(folder));
        return AudioCleanupPolicy::eligible(row, now, days, waitingFor, false,
                                            dependencies->audioNeeded(folder, row.transcriptID));
    };
}

bool AudioCleanupJobs::stillWanted(const BackgroundJobPick& pick) {
    const auto days = olderThanDays();
    if (!days) return false;
    const auto picked = pickedDays_.find(pick.sessionID);
    // Picked with 30 days and now set to 60, the meeting is let go, and a later look can pick it
    // with the new number.
    if (picked == pickedDays_.end() || picked->second != *days) return false;
    if (waiting()) return false;
    // A deletion already begun is finished even if the meeting has since become pending.
    if (unfinished_.contains(pick.sessionID)) return true;
    return !pending().contains(pick.sessionID);
}

BackgroundJobEnd AudioCleanupJobs::nothingToDo(const std::string& sessionID) {
    return endSession(sessionID);
}

BackgroundJobEnd AudioCleanupJobs::ended(const std::string& sessionID, const CommandResult<Outcome>& result,
                                         bool preempted) {
    if (preempted) {
        // The next look lists again and finds a deletion the stop cut short.
        scannedAt_.reset();
        return BackgroundJobEnd::stopped();
    }
    // Code 3 means the command kept the audio; its reason is logged when the outcome carries one.
    if (result.code == 3) {
        const std::string reason = result.outcome && result.outcome->reason ? *result.outcome->reason : "";
        audioCleanupLog().notice("Audio cleanup kept the audio of %{public}s: %{public}s", {sessionID, reason});
    } else if (result.code == 0) {
        audioCleanupLog().notice("Audio cleanup deleted the audio of %{public}s", {sessionID});
        // Called before endSession, so the meeting's row can still be in candidates() when the
        // handler runs.
        onDeleted(sessionID);
    } else {
        audioCleanupLog().error("Audio cleanup of %{public}s ended with code %d; next launch",
                                {sessionID, std::to_string(result.code)});
    }
    return endSession(sessionID);
}

// The argument must not refer to a string inside pickedDays_, unfinished_ or candidates_: it is
// still read while their entries are being removed.
BackgroundJobEnd AudioCleanupJobs::endSession(const std::string& sessionID) {
    pickedDays_.erase(sessionID);
    ended_.insert(sessionID);
    unfinished_.erase(sessionID);
    std::erase_if(candidates_, [&](const SessionSummary& row) { return row.id == sessionID; });
    return BackgroundJobEnd::finished();
}

// The delay does not grow: the first and the tenth attempt both give 600 seconds.
double AudioCleanupJobs::retryDelay(std::int64_t attempts) {
    (void)attempts;
    return retrySeconds;
}

}  // namespace auren
