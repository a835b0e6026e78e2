/*
 * Finds older calls that lack their echo analysis and offers them to the coordinator one by one.
 * `scan` launches a coroutine that reads the folder on a worker and returns to the main executor,
 * where `scanFinished` replaces the queue and asks for passes. `next` picks from that queue, and
 * `ended` and `nothingToDo` both lead to `runEnded`, which takes a meeting out for good or leaves
 * it for another try. The queue, the problems and the scan flags are touched only on the main
 * executor, so they need no lock.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/EchoCatchUpJobs.hpp"

#include <algorithm>
#include <exception>
#include <stop_token>
#include <utility>

#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

namespace {

const Log& echoCatchUpLog() {
    static const Log log("meeting");
    return log;
}

}  // namespace

// The default check holds only a reference to the environment, which must therefore outlive this
// object and also any preparation that copied the check.
EchoCatchUpJobs::EchoCatchUpJobs(Setup setup)
    : needsAnalysis_(setup.needsAnalysis ? std::move(setup.needsAnalysis)
                                         : NeedsAnalysis([env = setup.env](const std::filesystem::path& session) {
                                               return defaultNeedsAnalysis(session, env);
                                           })) {}

std::set<std::string> EchoCatchUpJobs::failed() const {
    std::set<std::string> failed = ended_;
    // Problems are added to the ended meetings because either record alone is enough to keep a
    // meeting from being picked again.
    for (const auto& [sessionID, end] : problems_) {
        if (end.kind == RunEnd::Kind::failed || end.kind == RunEnd::Kind::partial) failed.insert(sessionID);
    }
    return failed;
}

BackgroundJobCommand EchoCatchUpJobs::command(const Candidate& candidate) {
    return BackgroundJobCommand{{"session", "echo-analyze", candidate.path, "--json"}, "echo", "echo-err",
                                maxOutputBytes};
}

bool EchoCatchUpJobs::defaultNeedsAnalysis(const std::filesystem::path& session, const SystemEnv& env) {
    const SpeakerProfileStore profiles(AurenPaths::speakerProfiles(), env);
    return EchoCatchUpSchedule::needsAnalysis(session, &profiles, env);
}

std::vector<EchoCatchUpJobs::Candidate> EchoCatchUpJobs::defaultFind(const std::filesystem::path& root, Date now,
                                                                      const SystemEnv& env) {
    const SpeakerProfileStore profiles(AurenPaths::speakerProfiles(), env);
    return EchoCatchUpSchedule::scan(SessionCatalog::list(root, now, env), &profiles, env);
}

std::optional<BackgroundJobPick> EchoCatchUpJobs::next(const BackgroundJobHolds& holds) {
    EchoCatchUpSchedule::Situation situation;
    situation.running = holds.running;
    situation.inUse = holds.inUse;
    situation.failed = failed();
    // The delays are passed on whole together with the current time, leaving the schedule to
    // compare them.
    situation.delayedUntil = holds.delayedUntil;
    situation.now = holds.now;
    const auto ready = EchoCatchUpSchedule::ready(queue_, situation);
    if (ready.empty()) return std::nullopt;
    const Candidate& first = ready.front();
    return BackgroundJobPick{first.sessionID, first.path, BackgroundJobPriority::catchUp, command(first)};
}

BackgroundJobKind::Preparation EchoCatchUpJobs::preparation(const BackgroundJobPick& pick) {
    // Owns what it uses: it runs on a worker thread and may outlive the kind.
    return [needsAnalysis = needsAnalysis_, path = std::filesystem::path(pick.path)] { return needsAnalysis(path); };
}

BackgroundJobEnd EchoCatchUpJobs::nothingToDo(const std::string& sessionID) {
    // Counts as done but keeps an earlier problem: no run took place that could have cleared it.
    return runEnded(sessionID, RunEnd::done(), true);
}

BackgroundJobEnd EchoCatchUpJobs::ended(const std::string& sessionID,
                                        const CommandResult<SessionEchoAnalyzeCommand::Outcome>& result,
                                        bool preempted) {
    std::optional<std::string> summary;
    // Without a decoded outcome the summary stays empty, and the end is judged from the exit code,
    // the preemption and the error output.
    if (result.outcome) summary = result.outcome->summary;
    return runEnded(sessionID, EchoCatchUpSchedule::runEnded(result.code, preempted, summary, result.errors), false);
}

BackgroundJobEnd EchoCatchUpJobs::runEnded(const std::string& sessionID, const RunEnd& end, bool keepsProblem) {
    switch (end.kind) {
        case RunEnd::Kind::retryLater:
            // Both early returns leave the queue, the ended set and the problems untouched, so the
            // meeting stays available to `next`.
            return BackgroundJobEnd::retryMeeting();
        case RunEnd::Kind::stopped:
            return BackgroundJobEnd::stopped();
        case RunEnd::Kind::done:
        case RunEnd::Kind::failed:
        case RunEnd::Kind::partial:
            break;
    }
    // `sessionID` must not refer to a string inside `queue_`, as it is still read after the erase.
    std::erase_if(queue_, [&](const Candidate& candidate) { return candidate.sessionID == sessionID; });
    ended_.insert(sessionID);
    if (!keepsProblem) {
        if (end.kind == RunEnd::Kind::done) {
            // A done run clears what an earlier one left: after a partial end is recorded, a later
            // done end removes it from `problems_`.
            problems_.erase(sessionID);
        } else {
            problems_.insert_or_assign(sessionID, end);
        }
    }
    if (end.kind == RunEnd::Kind::failed) {
        echoCatchUpLog().error("Echo analysis of %{public}s failed; tried again at the next launch", {sessionID});
    }
    return BackgroundJobEnd::finished();
}

double EchoCatchUpJobs::retryDelay(std::int64_t attempts) {
    return EchoCatchUpSchedule::retryDelay(attempts);
}

void EchoCatchUpJobs::scan(const std::shared_ptr<EchoCatchUpJobs>& kind, ScanRequest request) {
    if (!kind) return;
    if (kind->scanning_) {
        // Only the wish is noted, not this request. Three calls during one scan lead to a single
        // further scan, which repeats the running scan's request.
        kind->scanAgain_ = true;
        return;
    }
    // Set before the launch, so that a second call arriving before the coroutine has read anything
    // does not start a parallel scan.
    kind->scanning_ = true;
    if (!request.now) request.now = [env = request.env] { return env.get().wallNow(); };
    // Taken out before the request is moved into shared storage, which leaves the stored request
    // without its executor.
    const std::shared_ptr<Executor> main = std::exchange(request.main, nullptr);
    auto shared = std::make_shared<const ScanRequest>(std::move(request));
    // The coroutine receives the kind as a weak pointer, so a scan in progress does not keep it
    // alive.
    auren::launch(main, scanFolder(kind, std::move(shared)));
}

Task<void> EchoCatchUpJobs::scanFolder(std::weak_ptr<EchoCatchUpJobs> kind,
                                        std::shared_ptr<const ScanRequest> request) {
    const Date now = request->now();
    std::optional<std::vector<Candidate>> found;
    try {
        // The worker shares ownership of the request and never touches the kind, which may be
        // destroyed while the folder is read.
        found = co_await offload(
            [request, now](std::stop_token) {
                return request->find ? request->find(request->root, now)
                                     : defaultFind(request->root, now, request->env);
            });
    } catch (...) {
        // A folder that could not be read, or a worker pool shutting down:
        // the queue stays as it was.
    }
    // Locked only after the reading; from here the strong pointer keeps the kind alive until the
    // finishing step returns.
    const auto self = kind.lock();
    if (!self) co_return;
    std::shared_ptr<Executor> main = co_await currentExecutor();
    scanFinished(self, std::move(main), request, std::move(found));
}

void EchoCatchUpJobs::scanFinished(const std::shared_ptr<EchoCatchUpJobs>& kind, std::shared_ptr<Executor> main,
                                   const std::shared_ptr<const ScanRequest>& request,
                                   std::optional<std::vector<Candidate>> found) {
    // Cleared before the rerun below, because `scan` would otherwise take this scan for a running
    // one and merely set `scanAgain_`.
    kind->scanning_ = false;
    // Set even when the reading failed, otherwise `finding` would stay true and go on reporting a
    // search.
    kind->scanned_ = true;
    // A failed reading keeps the old queue, whereas a successful one that found nothing empties
    // it.
    if (found) {
        kind->queue_ = std::move(*found);
        if (!kind->queue_.empty()) {
            echoCatchUpLog().notice("Echo catch-up: %{public}ld calls miss their echo analysis",
                                    {std::to_string(kind->queue_.size())});
        }
    }
    if (kind->scanAgain_) {
        kind->scanAgain_ = false;
        ScanRequest again = *request;
        // The stored request has no executor, so the copy gets the current one back before it is
        // launched.
        again.main = std::move(main);
        scan(kind, std::move(again));
    }
    request->refresh();
    request->schedule(true);
    // The flag is read after the callbacks, so a scan started by them, like the rerun above, also
    // puts off the full pass until that scan finishes.
    if (!kind->scanning_) request->schedule(false);
}

}  // namespace auren
