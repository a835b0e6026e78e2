#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobKindOf.hpp"
#include "AurenMeeting/Workspace/Jobs/EchoCatchUpSchedule.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionEchoAnalyzeCommand.hpp"

namespace auren {

// The job kind that catches older calls up on their echo: it keeps the
// finished calls that still need `murmel session echo-analyze <folder>
// --json`, as its owner's last scan found them, hands them to the
// coordinator one at a time at catch-up priority (holding an open review of
// the meeting), checks again just before a run that the meeting still needs
// it, and remembers the failed and partial runs of this launch to show with
// the meeting. A meeting whose run ended done, failed or partial is not
// picked again by this object; the next launch's object picks it again.
// Everything runs on the main executor except the preparation's check and
// the scan's reading of the sessions folder.
class EchoCatchUpJobs final : public BackgroundJobKindOf<SessionEchoAnalyzeCommand::Outcome> {
public:
    using Candidate = EchoCatchUpSchedule::Candidate;
    using RunEnd = EchoCatchUpSchedule::RunEnd;
    // Whether the session folder still needs the analysis; called on a
    // worker thread, it only reads files.
    using NeedsAnalysis = std::function<bool(const std::filesystem::path& session)>;

    // What the kind is made with.
    struct Setup {
        // When empty EchoCatchUpSchedule::needsAnalysis with the people store
        // of the support folder's "Speakers", on `env`.
        NeedsAnalysis needsAnalysis{};
        // The environment the default check reads the folders through;
        // required: the caller's.
        std::reference_wrapper<const SystemEnv> env;
    };

    // One scan of the sessions folder by the kind's owner.
    struct ScanRequest {
        // The executor every member of the kind is called on; the folder is
        // read on its worker pool.
        std::shared_ptr<Executor> main;
        std::filesystem::path root;  // the sessions folder
        // The time of the scan; none: the wall clock of `env`.
        std::function<Date()> now{};
        // The clocks of the scan; required: the caller's.
        std::reference_wrapper<const SystemEnv> env;
        // The candidates under `root`, in run order, read on a worker thread;
        // when empty SessionCatalog::list on `env` and EchoCatchUpSchedule::scan
        // with the people store of the support folder's "Speakers".
        std::function<std::vector<Candidate>(const std::filesystem::path& root, Date now)> find{};
        // After each scan, before the passes: the app shows the new states.
        std::function<void()> refresh = [] {};
        // Asks the coordinator for a pass (BackgroundJobCoordinator::schedule).
        std::function<void(bool catchUpOnly)> schedule = [](bool) {};
    };

    static constexpr std::string_view kindName = "Echo analysis";
    static constexpr std::string_view runningTextValue = EchoCatchUpSchedule::runningText;
    static constexpr std::int64_t maxOutputBytes = 1024 * 1024;

    explicit EchoCatchUpJobs(Setup setup);

    // The meetings still to analyse, newest first, as the last scan found
    // them less those whose run ended since.
    const std::vector<Candidate>& queue() const noexcept { return queue_; }
    void setQueue(std::vector<Candidate> queue) { queue_ = std::move(queue); }
    // A scan is running; one has finished since the object was made; another
    // was asked for while one ran.
    bool scanning() const noexcept { return scanning_; }
    bool scanned() const noexcept { return scanned_; }
    bool scanAgain() const noexcept { return scanAgain_; }
    // The failed and partial ends of this launch, by session ID.
    const std::map<std::string, RunEnd>& problems() const noexcept { return problems_; }
    // The meetings whose run ended done, failed or partial in this launch.
    const std::set<std::string>& endedSessions() const noexcept { return ended_; }
    // The meetings not to pick again in this launch: the ended ones and those
    // with a failed or partial problem.
    std::set<std::string> failed() const;

    // Runs the owner's scan, or, while one runs, asks for one more after it.
    // When it has read the folder, back on `request.main`: the queue is
    // replaced, the count logged, a scan asked for meanwhile started, then
    // `refresh`, a catch-up-only pass and, unless a new scan runs, a full
    // pass. Nothing happens once the kind is gone.
    static void scan(const std::shared_ptr<EchoCatchUpJobs>& kind, ScanRequest request);

    // Applies an end to the meeting: retryMeeting for retryLater, stopped
    // for stopped, else the meeting leaves the queue and joins the ended
    // ones, its problem set (failed, partial) or cleared (done) unless
    // `keepsProblem`, and finished.
    BackgroundJobEnd runEnded(const std::string& sessionID, const RunEnd& end, bool keepsProblem);

    // The command of a candidate's run.
    static BackgroundJobCommand command(const Candidate& candidate);
    static bool defaultNeedsAnalysis(const std::filesystem::path& session, const SystemEnv& env);
    static std::vector<Candidate> defaultFind(const std::filesystem::path& root, Date now, const SystemEnv& env);

    std::string name() const override { return std::string(kindName); }
    std::string runningText() const override { return std::string(runningTextValue); }
    std::optional<ReviewMaintenance::Command> reviewHold() const override {
        return ReviewMaintenance::Command::echoAnalysis;
    }
    // Until the first scan has finished, and during every scan.
    bool finding() const override { return scanning_ || !scanned_; }
    std::optional<BackgroundJobPick> next(const BackgroundJobHolds& holds) override;
    Preparation preparation(const BackgroundJobPick& pick) override;
    BackgroundJobEnd nothingToDo(const std::string& sessionID) override;
    BackgroundJobEnd ended(const std::string& sessionID,
                           const CommandResult<SessionEchoAnalyzeCommand::Outcome>& result, bool preempted) override;
    double retryDelay(std::int64_t attempts) override;

private:
    // Steps of one scan: the reading off the main executor, then what
    // follows it back on the main executor. The scan keeps its request
    // without the executor (`main` empty), which it runs on: a step that
    // executor's queue drops unrun lets go of the scan, and a scan that held
    // its executor would keep it, the queue and itself for good.
    static Task<void> scanFolder(std::weak_ptr<EchoCatchUpJobs> kind, std::shared_ptr<const ScanRequest> request);
    static void scanFinished(const std::shared_ptr<EchoCatchUpJobs>& kind, std::shared_ptr<Executor> main,
                             const std::shared_ptr<const ScanRequest>& request,
                             std::optional<std::vector<Candidate>> found);

    const NeedsAnalysis needsAnalysis_;
    std::vector<Candidate> queue_;
    bool scanning_ = false;
    bool scanned_ = false;
    bool scanAgain_ = false;
    std::map<std::string, RunEnd> problems_;
    std::set<std::string> ended_;
};

}  // namespace auren
