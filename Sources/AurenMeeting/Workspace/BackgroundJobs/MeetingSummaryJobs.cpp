/*
 * Keeps meeting summaries going as a cycle on the main executor. lookForWork starts one scan,
 * scanFolder runs it on the worker pool and brings the result back, and scanEnded cleans up the
 * saved requests and publishes the candidates in found_. They stay there just while onScanned
 * runs, so next has to be called from inside that callback to pick a meeting. ended then reads the
 * command's outcome and decides between a retry, a wait and a final end. The flags scanning_ and
 * scanEnding_ keep scans from overlapping, and keys_ carries a candidate's key from the pick to
 * the end of its job.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/MeetingSummaryJobs.hpp"

#include <algorithm>
#include <exception>
#include <stop_token>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

namespace {

const Log& summaryJobsLog() {
    static const Log log("meeting");
    return log;
}

bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// MeetingSummaryJobs::scan in `env`.
MeetingSummaryJobs::Scanner defaultSummaryScanner(const SystemEnv& env) {
    // Captures the environment itself, not the Setup that carried it, so the lambda stays valid
    // after the constructor returns, for as long as that environment lives.
    return [&env](const std::filesystem::path& root, const std::vector<std::string>& requested) {
        return MeetingSummaryJobs::scan(root, requested, env);
    };
}

}  // namespace

MeetingSummaryJobs::MeetingSummaryJobs(Setup setup)
    : main_(std::move(setup.main)),
      save_(std::move(setup.save)),
      scanner_(setup.scanner ? std::move(setup.scanner) : defaultSummaryScanner(setup.env)),
      requests_(std::move(setup.requests)) {}

void MeetingSummaryJobs::setRequests(std::vector<Request> requests) {
    requests_ = std::move(requests);
    save();
}

std::vector<std::string> MeetingSummaryJobs::requested() const {
    std::vector<std::string> sessionIDs;
    sessionIDs.reserve(requests_.size());
    for (const Request& request : requests_) sessionIDs.push_back(request.sessionID);
    return sessionIDs;
}

void MeetingSummaryJobs::removeRequest(const std::string& sessionID) {
    std::erase_if(requests_, [&](const Request& request) { return request.sessionID == sessionID; });
    save();
}

void MeetingSummaryJobs::reconcileEnded() {
    // An end without a matching start must not take the counter to -1: the tests for zero in
    // lookForWork and next would then block all work.
    if (reconciling_ > 0) --reconciling_;
    launchReady_ = true;
}

void MeetingSummaryJobs::save() const {
    // An empty std::function throws when called, so a kind made without a save step just keeps its
    // list in memory.
    if (save_) save_(requests_);
}

MeetingSummaryJobs::Scan MeetingSummaryJobs::scan(const std::filesystem::path& root,
                                                  const std::vector<std::string>& requested, const SystemEnv& env) {
    const SpeakerProfileStore store(AurenPaths::speakerProfiles(), env);
    SessionSummarizeCommand::VoiceInputs voices;
    try {
        voices = SessionSummarizeCommand::VoiceInputs::from(store.load(), store);
    } catch (const AurenError& error) {
        // Only this kind of error gives a text for the user. Other failures return no text, and
        // scanEnded then leaves the last known problem as it is.
        if (error.kind() == AurenError::Kind::unavailable) return Scan::unreadable("the people store: " + error.message());
        return Scan::unreadable(std::nullopt);
    } catch (const std::exception&) {
        return Scan::unreadable(std::nullopt);
    }

    MeetingSummarySchedule::ScanRequest request{.env = env};
    request.root = root;
    request.profileNames = voices.names;
    request.recognition = voices.recognition;
    request.selfName = voices.selfName;
    std::vector<Candidate> candidates = MeetingSummarySchedule::scan(request);

    std::set<std::string> gone;
    for (const std::string& sessionID : requested) {
        const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                        [&](const Candidate& candidate) { return candidate.sessionID == sessionID; });
        // A listed meeting plainly exists, and a second request for the same ID needs no second
        // lookup.
        if (listed || gone.contains(sessionID)) continue;
        // Only an answer equal to false counts as gone, because scanEnded drops the requests of
        // gone meetings for good.
        if (SessionCatalog::hasSession(sessionID, root, env) == false) gone.insert(sessionID);
    }
    return Scan::scanned(std::move(candidates), std::move(gone));
}

void MeetingSummaryJobs::lookForWork(const BackgroundJobHolds& holds) {
    // scanning_ is already false while onScanned runs, and found_ stays empty after an unreadable
    // scan, so scanEnding_ is what stops a call from that callback from starting a nested scan.
    if (!root || scanning_ || scanEnding_ || found_ || holds.running || !launchReady_ || reconciling_ != 0 ||
        holds.meetingBusy) {
        return;
    }
    // Expired when no shared_ptr owns this object. The scan's result could then never come back,
    // so none is started.
    std::weak_ptr<MeetingSummaryJobs> self = weak_from_this();
    if (self.expired() || !main_) return;
    // Set before the launch: if the task got to scanEnded first, setting it afterwards would leave
    // it true and block later scans.
    scanning_ = true;
    auren::launch(main_, scanFolder(std::move(self), scanner_, *root, requested()));
}

// Takes its arguments by value because the coroutine outlives the call that starts it. During the
// scan it holds just a weak_ptr, so a running scan does not keep the kind alive.
Task<void> MeetingSummaryJobs::scanFolder(std::weak_ptr<MeetingSummaryJobs> kind, Scanner scanner,
                                          std::filesystem::path root, std::vector<std::string> requested) {
    std::optional<Scan> result;
    try {
        result = co_await offload([scanner = std::move(scanner), root = std::move(root),
                                   requested = std::move(requested)](std::stop_token) {
            return scanner(root, requested);
        });
    } catch (...) {
        // A scanner that failed, or a worker pool shutting down: this scan
        // gives nothing and the next one tries again.
    }
    // The strong reference is taken after the wait and keeps the object alive through scanEnded
    // and the callbacks it runs.
    const auto self = kind.lock();
    if (!self) co_return;
    // A failed scan is still reported, as unreadable without a text, because scanEnded is what
    // clears scanning_.
    self->scanEnded(result ? std::move(*result) : Scan::unreadable(std::nullopt));
}

void MeetingSummaryJobs::scanEnded(Scan scan) {
    scanning_ = false;
    if (auto* scanned = std::get_if<Scan::Scanned>(&scan.value)) {
        if (peopleStoreProblem_) {
            peopleStoreProblem_.reset();
            onProblemChanged();
        }
        // Checked again here, since a reconciliation may have started while the scan was on the
        // worker. The requests then stay until a later scan.
        if (launchReady_ && reconciling_ == 0) {
            const std::set<std::string> answered = MeetingSummarySchedule::satisfied(requests_, scanned->candidates);
            std::erase_if(requests_, [&](const Request& request) {
                return scanned->gone.contains(request.sessionID) || answered.contains(request.sessionID);
            });
            save();
        }
        found_ = Found{std::move(scanned->candidates), std::move(scanned->gone)};
    } else {
        const auto& problem = std::get<Scan::Unreadable>(scan.value).problem;
        // A repeated problem is not announced twice, and one without a text does not replace the
        // text already shown.
        if (problem && problem != peopleStoreProblem_) {
            peopleStoreProblem_ = problem;
            onProblemChanged();
        }
    }
    scanEnding_ = true;
    try {
        onScanned();
    } catch (...) {
        // Both are reset before the exception goes on. A scanEnding_ left true would make
        // lookForWork refuse every later scan.
        scanEnding_ = false;
        found_.reset();
        throw;
    }
    scanEnding_ = false;
    found_.reset();
}

std::optional<BackgroundJobPick> MeetingSummaryJobs::next(const BackgroundJobHolds& holds) {
    if (!found_ || !launchReady_ || reconciling_ != 0) return std::nullopt;
    // Read once, so the whole decision rests on one state of the app.
    const Conditions now = conditions();

    MeetingSummarySchedule::Situation situation;
    situation.enabled = now.enabled;
    situation.modelAvailable = now.modelAvailable;
    situation.meetingBusy = holds.meetingBusy;
    situation.deepPassRunning = false;
    situation.running = std::nullopt;
    situation.inUse = holds.inUse;
    situation.attempted = attempted_;
    // Delays that are over are left out, so the schedule sees just the meetings that still have to
    // wait.
    for (const auto& [sessionID, until] : holds.delayedUntil) {
        if (!holds.delayOver(sessionID)) situation.delayedUntil.emplace(sessionID, until);
    }
    situation.requested = requested();
    situation.onBattery = now.onBattery;
    situation.finalTranscriptQueued = now.finalTranscriptQueued;
    situation.askedForPassWaiting = holds.askedForWaiting;
    situation.now = holds.now;

    const MeetingSummarySchedule::Decision decision = MeetingSummarySchedule::next(found_->candidates, situation);
    const auto* run = std::get_if<MeetingSummarySchedule::Run>(&decision);
    if (!run) return std::nullopt;

    const auto candidate = std::find_if(found_->candidates.begin(), found_->candidates.end(),
                                        [&](const Candidate& c) { return c.sessionID == run->sessionID; });
    // Remembers the key the job was picked for, which ended records if the job fails. Without a
    // key, the one from an earlier pick is erased so that it cannot be recorded for this job.
    if (candidate != found_->candidates.end() && candidate->key) {
        keys_.insert_or_assign(run->sessionID, *candidate->key);
    } else {
        keys_.erase(run->sessionID);
    }

    std::vector<std::string> arguments{"session", "summarize", run->path, "--json"};
    if (run->force) arguments.emplace_back("--force");
    // Requests are in the order they were made, so searching from the back finds the newest. With
    // r1 for A, r2 for B and r3 for A, a job for A passes r3.
    const auto latest = std::find_if(requests_.rbegin(), requests_.rend(),
                                     [&](const Request& request) { return request.sessionID == run->sessionID; });
    if (latest != requests_.rend()) {
        arguments.emplace_back("--answers-request");
        arguments.push_back(latest->id);
    }
    const BackgroundJobPriority priority = contains(situation.requested, run->sessionID)
                                               ? BackgroundJobPriority::askedFor
                                               : BackgroundJobPriority::automatic;
    return BackgroundJobPick{run->sessionID, run->path, priority,
                             BackgroundJobCommand{std::move(arguments), "summary", "summary-err", maxOutputBytes}};
}

BackgroundJobEnd MeetingSummaryJobs::startFailed(const std::string& sessionID) {
    (void)sessionID;
    return BackgroundJobEnd::retryMeeting();
}

BackgroundJobEnd MeetingSummaryJobs::ended(const std::string& sessionID, const CommandResult<Outcome>& result,
                                           bool preempted) {
    summaryJobsLog().notice("Summary of %{public}s: %{public}s",
                            {sessionID, result.outcome ? result.outcome->status.rawValue : std::string("no result")});
    // Both retry paths return before removeRequest, so the user's request survives until the next
    // try. A preempted job that did print an outcome is judged by that outcome.
    if (result.outcome && result.outcome->status.retriesLater()) return BackgroundJobEnd::retryMeeting();
    if (!result.outcome && preempted) return BackgroundJobEnd::retryMeeting();

    // Must be read before removeRequest, which erases the very entries it looks for.
    const bool wasRequested = contains(requested(), sessionID);
    removeRequest(sessionID);

    if (result.outcome && result.outcome->status == SessionSummarizeCommand::Status::written) {
        attempted_.erase(sessionID);
        // Written with code 0 is finished. Written with any other code means part of the work is
        // left, so the meeting waits 300 seconds, and with its attempted_ entry gone it can be
        // picked by itself again.
        return result.code == 0 ? BackgroundJobEnd::finished() : BackgroundJobEnd::wait(partlyWrittenWait);
    }
    if (result.code == 0) return BackgroundJobEnd::finished();
    // Reached when nothing was written and the code is not 0. Recording the key stops automatic
    // picks until the inputs change.
    if (const auto key = keys_.find(sessionID); key != keys_.end()) attempted_.insert_or_assign(sessionID, key->second);
    if (wasRequested) {
        // The command's own message is preferred. Without an outcome, exit code 9 gives "The
        // summary command stopped (code 9)."
        onRequestFailed(sessionID, result.outcome ? result.outcome->message
                                                  : std::string(stoppedMessage) + std::to_string(result.code) + ").");
    }
    return BackgroundJobEnd::finished();
}

double MeetingSummaryJobs::retryDelay(std::int64_t attempts) {
    (void)attempts;
    return retrySeconds;
}

}  // namespace auren
