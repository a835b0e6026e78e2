#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobKindOf.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"

namespace auren {

// The job kind of meeting titles and summaries: it scans the sessions
// folder for meetings that need `murmel session summarize <folder> --json`
// (a summary, or transcript files still waiting for one), lets
// MeetingSummarySchedule choose the next one and reads the command's
// outcome. It also keeps the user's requests to summarise a meeting again,
// saved after every change, passes the latest request of a meeting with
// --answers-request, and drops a request once it is answered, its meeting
// is gone or its job ended for good.
//
// Every member runs on the main executor, except the scanner, which runs on
// its worker pool; the scan's result comes back through a weak_ptr, so a
// kind released meanwhile drops it. A pick is made only while `onScanned`
// runs: the app's `onScanned` asks the coordinator for a pass.
class MeetingSummaryJobs final : public BackgroundJobKindOf<SessionSummarizeCommand::Outcome>,
                                 public std::enable_shared_from_this<MeetingSummaryJobs> {
public:
    using Outcome = SessionSummarizeCommand::Outcome;
    using Request = MeetingSummarySchedule::Request;
    using Candidate = MeetingSummarySchedule::Candidate;

    // What the app answers at each pick.
    struct Conditions {
        bool enabled = false;         // automatic summaries are on
        bool modelAvailable = false;  // the local model can be used
        bool onBattery = false;
        // Meetings waiting for or getting a final transcript: not summarised
        // automatically before it.
        std::set<std::string> finalTranscriptQueued;

        bool operator==(const Conditions&) const = default;
    };

    // What one scan found.
    struct Scan {
        // Every readable meeting, and the requested session IDs whose
        // meetings are certainly gone.
        struct Scanned {
            std::vector<Candidate> candidates;
            std::set<std::string> gone;
            bool operator==(const Scanned&) const = default;
        };
        // The people store could not be read; `problem` says why, for the
        // user, when it can.
        struct Unreadable {
            std::optional<std::string> problem;
            bool operator==(const Unreadable&) const = default;
        };
        std::variant<Scanned, Unreadable> value;

        static Scan scanned(std::vector<Candidate> candidates, std::set<std::string> gone) {
            return {Scanned{std::move(candidates), std::move(gone)}};
        }
        static Scan unreadable(std::optional<std::string> problem) { return {Unreadable{std::move(problem)}}; }

        bool operator==(const Scan&) const = default;
    };

    // Reads the meetings under a sessions folder; called on a worker thread,
    // it only reads files.
    using Scanner = std::function<Scan(const std::filesystem::path& root, const std::vector<std::string>& requested)>;

    // What the kind is made with.
    struct Setup {
        // The executor every member is called on; scans run on its worker
        // pool.
        std::shared_ptr<Executor> main;
        std::vector<Request> requests;  // as last saved
        // Stores the whole request list.
        std::function<void(const std::vector<Request>&)> save = [](const std::vector<Request>&) {};
        // None: `scan` in `env`.
        Scanner scanner{};
        // The environment of the default scanner, which must outlive the
        // kind.
        std::reference_wrapper<const SystemEnv> env;
    };

    static constexpr std::string_view kindName = "Summary";
    // The operation under which a meeting is marked while its job runs.
    static constexpr std::string_view runningTextValue = "Writing summary\u2026";
    static constexpr std::int64_t maxOutputBytes = 4 * 1024 * 1024;
    // Seconds before a failed meeting is tried again, whatever the attempts.
    static constexpr double retrySeconds = 60;
    // Seconds a meeting waits after its summary was written without its
    // transcript files.
    static constexpr double partlyWrittenWait = 300;
    // The failure told for a requested job whose command printed no outcome,
    // before its exit code and ")."
    static constexpr std::string_view stoppedMessage = "The summary command stopped (code ";

    // Saves nothing; must be held by a shared_ptr for scans to start.
    explicit MeetingSummaryJobs(Setup setup);

    // The requests in the order they were made; setting saves them.
    const std::vector<Request>& requests() const noexcept { return requests_; }
    void setRequests(std::vector<Request> requests);
    // The session IDs of the requests, in order, duplicates kept.
    std::vector<std::string> requested() const;
    // Removes every request of the meeting and saves the list, also when
    // there was none.
    void removeRequest(const std::string& sessionID);

    // Per failed meeting: the key of the summary inputs its last job was
    // picked for; the meeting is not picked by itself again while its key
    // stays.
    const std::map<std::string, std::string>& attempted() const noexcept { return attempted_; }
    void setAttempted(std::map<std::string, std::string> attempted) { attempted_ = std::move(attempted); }

    // Why the last scan could not read the people store, for the app.
    const std::optional<std::string>& peopleStoreProblem() const noexcept { return peopleStoreProblem_; }

    // The app is ready for summaries: before, nothing is scanned, picked or
    // cleaned up.
    bool launchReady() const noexcept { return launchReady_; }
    void setLaunchReady(bool ready) { launchReady_ = ready; }

    // Reconciliations of meeting records running in the app: no pick and no
    // request clean-up while any runs. The end also sets launchReady.
    std::int64_t reconciling() const noexcept { return reconciling_; }
    void reconcileStarted() { ++reconciling_; }
    void reconcileEnded();

    bool scanning() const noexcept { return scanning_; }

    // At the end of every scan, while its result is there for `next`.
    std::function<void()> onScanned = [] {};
    // When peopleStoreProblem changed.
    std::function<void()> onProblemChanged = [] {};
    // When the job of a meeting the user asked for failed for good.
    std::function<void(const std::string& sessionID, const std::string& message)> onRequestFailed =
        [](const std::string&, const std::string&) {};
    // The sessions folder; nothing is scanned without it.
    std::optional<std::filesystem::path> root;
    // The app's conditions, read at each pick.
    std::function<Conditions()> conditions = [] { return Conditions{}; };

    // The default scanner: the people store of the support folder's
    // "Speakers", then MeetingSummarySchedule::scan over `root` in `env` and
    // the requested meetings that SessionCatalog::hasSession says are gone.
    // Any thread.
    static Scan scan(const std::filesystem::path& root, const std::vector<std::string>& requested,
                     const SystemEnv& env);

    std::string name() const override { return std::string(kindName); }
    std::string runningText() const override { return std::string(runningTextValue); }
    // While a scan runs and a request waits.
    bool askedForFinding() const override { return scanning_ && !requests_.empty(); }
    // Starts a scan unless one runs or is ending, this kind's job runs, a
    // meeting is busy, the launch is not ready or a reconciliation runs.
    void lookForWork(const BackgroundJobHolds& holds) override;
    std::optional<BackgroundJobPick> next(const BackgroundJobHolds& holds) override;
    BackgroundJobEnd startFailed(const std::string& sessionID) override;
    BackgroundJobEnd ended(const std::string& sessionID, const CommandResult<Outcome>& result,
                           bool preempted) override;
    double retryDelay(std::int64_t attempts) override;

private:
    struct Found {
        std::vector<Candidate> candidates;
        std::set<std::string> gone;
    };

    static Task<void> scanFolder(std::weak_ptr<MeetingSummaryJobs> kind, Scanner scanner,
                                 std::filesystem::path root, std::vector<std::string> requested);
    void scanEnded(Scan scan);
    void save() const;

    const std::shared_ptr<Executor> main_;
    const std::function<void(const std::vector<Request>&)> save_;
    const Scanner scanner_;
    std::vector<Request> requests_;
    std::map<std::string, std::string> attempted_;
    std::optional<std::string> peopleStoreProblem_;
    bool launchReady_ = false;
    std::int64_t reconciling_ = 0;
    bool scanning_ = false;
    bool scanEnding_ = false;
    std::optional<Found> found_;
    std::map<std::string, std::string> keys_;
};

}  // namespace auren
