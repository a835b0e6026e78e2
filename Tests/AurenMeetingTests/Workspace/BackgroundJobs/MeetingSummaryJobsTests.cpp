/*
 * Checks how MeetingSummaryJobs looks for meetings to summarize, picks one and deals with the end
 * of its job. A look runs a scanner on a worker pool; its result comes back on the main executor,
 * which the test pumps by hand, and a pick is on offer only while onScanned runs. Most tests
 * script the scanner through Fixture, while Coordinated adds the job coordinator, RealFolders uses
 * session folders on disk and RealTool starts the actual command. The order is the same
 * throughout: set root, launch readiness and conditions, look, pump until scanning() is false,
 * then read the picks, requests and saved lists.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/MeetingSummaryJobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "BackgroundJobTestSupport.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingSummaryJobsTests {

namespace fs = std::filesystem;
using namespace testsupport;
using Jobs = MeetingSummaryJobs;
using Candidate = MeetingSummarySchedule::Candidate;
using Request = MeetingSummarySchedule::Request;
using Outcome = SessionSummarizeCommand::Outcome;
using Status = SessionSummarizeCommand::Status;

// The shared "now" of the tests. Delays and creation times are given as offsets from it, so no
// result depends on the real clock.
const Date start = dateFromUnixSeconds(1'800'000'000);

// A finished, idle meeting with a transcript and no summary yet; its key is
// "K-" and its ID.
Candidate candidate(const std::string& sessionID) {
    // Two calls with the same ID give equal candidates. A test can therefore take an expected path
    // from a fresh call, and scanning the same candidate twice stands for a meeting whose inputs
    // have not changed.
    return Candidate::from({.sessionID = sessionID,
                            .path = "/sessions/" + sessionID + ".auren",
                            .createdAt = start,
                            .transcriptID = "TR1",
                            .idle = true,
                            .finished = true,
                            .key = "K-" + sessionID});
}

BackgroundJobHolds holdsAt(Date now) {
    // Everything but the time keeps its default, which lets a scan start and holds no meeting
    // back; a test then sets the one hold it is about.
    BackgroundJobHolds holds;
    holds.now = now;
    return holds;
}

// The exit code is stored in the outcome as well as in the CommandResult around it, so callers
// pass the same number to both.
Outcome outcomeOf(Status status, std::int32_t exitCode, std::string message = "") {
    Outcome outcome;
    outcome.status = std::move(status);
    outcome.message = std::move(message);
    outcome.exitCode = exitCode;
    return outcome;
}

// Without an outcome the result is that of a command which ended but gave no result that could be
// read. The kind then has just the exit code and the preempted flag to judge by.
CommandResult<Outcome> exited(std::int32_t code, std::optional<Outcome> outcome = std::nullopt) {
    return CommandResult<Outcome>{code, std::move(outcome), "", std::nullopt};
}

// A kind over a scripted scanner, with every call it makes recorded. Scans
// run on the worker pool of `main`; the test pumps `main`.
struct Fixture {
    // Comes first because `main` is built over it. Members are destroyed in reverse order, so the
    // pool also outlives the executor and the kind.
    WorkerPool workers{2, "auren-summarytest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    // Needed because the scanner runs on a worker thread while the test thread changes the answer
    // and counts the calls.
    std::mutex mutex;
    Jobs::Scan answer = Jobs::Scan::scanned({}, {});         // guarded by `mutex`
    std::vector<std::vector<std::string>> scannerCalls;      // guarded by `mutex`
    // One entry for each call of save, in order, so a test can tell a list saved again unchanged
    // from one not saved at all.
    std::vector<std::vector<Request>> saved;
    std::vector<std::pair<std::string, std::string>> failures;
    int problemChanges = 0;
    // The first flag turns automatic summaries on, the second says that a model is there, and the
    // set names meetings still waiting for their final transcript. The kind reads this through a
    // callback, so a test may change it after construction.
    Jobs::Conditions conditions{true, true, false, {}};
    // What onScanned does besides recording the picks.
    std::function<void()> whileScanned = [] {};
    // The holds that next() gets at the scan's end. They are separate from those given to look(),
    // so a test can let the scan start and still hold a meeting back from the pick.
    BackgroundJobHolds scannedHolds = holdsAt(start);
    std::vector<std::optional<BackgroundJobPick>> picks;  // next() inside each onScanned
    std::shared_ptr<Jobs> kind;

    explicit Fixture(std::vector<Request> requests = {}, bool ready = true) {
        Jobs::Setup setup{.env = testsupport::testEnv()};
        setup.main = main;
        setup.requests = std::move(requests);
        setup.save = [this](const std::vector<Request>& list) { saved.push_back(list); };
        // Runs on a worker. It copies the answer under the lock, so a later answerWith affects
        // later scans and not one that already has its answer.
        setup.scanner = [this](const fs::path&, const std::vector<std::string>& requested) {
            std::lock_guard lock(mutex);
            scannerCalls.push_back(requested);
            return answer;
        };
        kind = std::make_shared<Jobs>(std::move(setup));
        kind->root = fs::path("/sessions");
        kind->setLaunchReady(ready);
        kind->conditions = [this] { return conditions; };
        kind->onScanned = [this] {
            // Runs before next(), so that whatever it changes, such as a reconciliation it starts,
            // is already in force when the pick is made.
            whileScanned();
            picks.push_back(kind->next(scannedHolds));
        };
        kind->onProblemChanged = [this] { ++problemChanges; };
        kind->onRequestFailed = [this](const std::string& sessionID, const std::string& message) {
            failures.emplace_back(sessionID, message);
        };
    }
    // Runs what is still queued on `main` while the members are alive, because the callbacks above
    // hold a pointer to this fixture.
    ~Fixture() { main->runUntilIdle(); }

    void answerWith(Jobs::Scan scan) {
        std::lock_guard lock(mutex);
        answer = std::move(scan);
    }
    // Counts calls of the scanner, not scans that have ended; `picks` grows with the latter.
    std::size_t scans() {
        std::lock_guard lock(mutex);
        return scannerCalls.size();
    }
    // lookForWork with `holds`, then waits for the scan it started to end.
    void look(const BackgroundJobHolds& holds = holdsAt(start)) {
        kind->lookForWork(holds);
        // A failed ASSERT leaves just this function, and the calling test goes on. That is why
        // scanAndPick checks for itself that a scan ended.
        ASSERT_TRUE(pumpUntil(*main, [&] { return !kind->scanning(); }));
        main->runUntilIdle();
    }
    // A scan with `scan` as its answer; the pick made inside its onScanned.
    std::optional<BackgroundJobPick> scanAndPick(Jobs::Scan scan) {
        answerWith(std::move(scan));
        // Exactly one new entry must appear. Without this check, a look that started no scan would
        // hand back the pick of an earlier one, or read the back of an empty vector.
        const std::size_t before = picks.size();
        look();
        if (picks.size() != before + 1) {
            ADD_FAILURE() << "no scan ended";
            return std::nullopt;
        }
        return picks.back();
    }
};

std::vector<std::string> summarizeArguments(const std::string& sessionID, std::vector<std::string> options) {
    // An automatic job has these arguments alone. A requested one adds options, for example
    // "--force", "--answers-request", "R3".
    std::vector<std::string> arguments{"session", "summarize", candidate(sessionID).path, "--json"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

TEST(MeetingSummaryJobs, ItNamesItselfRetriesAMeetingEveryMinuteAndAsksNothingElseOfTheCoordinator) {
    Fixture f;
    EXPECT_EQ(f.kind->name(), "Summary");
    EXPECT_EQ(f.kind->runningText(), "Writing summary\u2026");
    EXPECT_EQ(f.kind->reviewHold(), std::nullopt);
    EXPECT_FALSE(f.kind->finding());
    EXPECT_FALSE(f.kind->askedForWaiting(holdsAt(start)));
    EXPECT_EQ(f.kind->startFailed("A"), BackgroundJobEnd::retryMeeting());
    // The delay is flat: the hundredth attempt waits the same 60 seconds as the first.
    for (const std::int64_t attempts : {1, 2, 5, 100}) EXPECT_EQ(f.kind->retryDelay(attempts), 60.0) << attempts;
    EXPECT_TRUE(f.saved.empty()) << "making the kind saves nothing";
}

TEST(MeetingSummaryJobs, EveryChangeOfTheRequestsIsSavedAndRemovingAMeetingKeepsTheOthersInOrder) {
    // A stands on both sides of B, so the test shows that removing A takes out all its entries and
    // not just the first, while B and C keep their order.
    Fixture f({{"A", "1"}, {"B", "2"}, {"A", "3"}, {"C", "4"}});
    EXPECT_EQ(f.kind->requested(), (std::vector<std::string>{"A", "B", "A", "C"}));

    f.kind->removeRequest("A");
    const std::vector<Request> left{{"B", "2"}, {"C", "4"}};
    EXPECT_EQ(f.kind->requests(), left);
    // Nothing changes, yet save is called again; that is why the same list is expected twice
    // below.
    f.kind->removeRequest("Z");  // no request of that meeting
    EXPECT_EQ(f.saved, (std::vector<std::vector<Request>>{left, left}));

    f.kind->setRequests({{"D", "5"}});
    EXPECT_EQ(f.saved.back(), (std::vector<Request>{{"D", "5"}}));
    // One save for removing A, one for removing Z and one for setRequests.
    EXPECT_EQ(f.saved.size(), 3u);
}

TEST(MeetingSummaryJobs, AReconciliationsEndNeverTakesTheCountBelowZeroAndMakesTheLaunchReady) {
    // Starts out not ready, so that it must be the end of a reconciliation that makes the launch
    // ready.
    Fixture f({}, false);
    f.kind->reconcileStarted();
    f.kind->reconcileStarted();
    EXPECT_EQ(f.kind->reconciling(), 2);
    f.kind->reconcileEnded();
    EXPECT_EQ(f.kind->reconciling(), 1);
    // Ready after the first of two ends, while one reconciliation still counts. Readiness and the
    // count are separate conditions, and a scan needs both to allow it.
    EXPECT_TRUE(f.kind->launchReady());
    f.kind->reconcileEnded();
    // A third end for two starts. The count must stay at 0, since at -1 the next start would bring
    // it to 0 and a running reconciliation would go unnoticed.
    f.kind->reconcileEnded();
    EXPECT_EQ(f.kind->reconciling(), 0);
}

TEST(MeetingSummaryJobs, NoScanStartsWithoutARootBeforeTheLaunchIsReadyDuringAReconciliationOrWhileAnythingRuns) {
    const struct {
        const char* name;
        // The defaults describe a state in which a scan may start. Each case but the first spoils
        // one of them, so a failure points at a single condition.
        bool root = true;
        bool ready = true;
        bool reconciling = false;
        bool meetingBusy = false;
        std::optional<std::string> running;
        // Also the number of onScanned calls expected: a look that is turned down does not report
        // an end.
        std::size_t scans = 0;
    } cases[] = {
        {.name = "nothing holds it back", .scans = 1},
        {.name = "no sessions folder", .root = false},
        {.name = "launch not ready", .ready = false},
        {.name = "a reconciliation runs", .reconciling = true},
        {.name = "a meeting is busy", .meetingBusy = true},
        {.name = "this kind's job runs", .running = "A"},
    };
    for (const auto& c : cases) {
        Fixture f({{"A", "1"}});
        // Set after the fixture has made the kind ready, so false here takes readiness away again.
        f.kind->setLaunchReady(c.ready);
        if (!c.root) f.kind->root.reset();
        if (c.reconciling) f.kind->reconcileStarted();
        auto holds = holdsAt(start);
        holds.meetingBusy = c.meetingBusy;
        holds.running = c.running;
        f.kind->lookForWork(holds);
        // Checked before `main` is pumped: lookForWork marks the scan as running by the time it
        // returns, which is what keeps a second look from starting another.
        EXPECT_EQ(f.kind->scanning(), c.scans == 1) << c.name;
        // A has a request, so the scan counts as a search for asked-for work while it runs.
        EXPECT_EQ(f.kind->askedForFinding(), c.scans == 1) << c.name;
        f.main->runUntilIdle();
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return !f.kind->scanning(); })) << c.name;
        f.main->runUntilIdle();
        EXPECT_EQ(f.scans(), c.scans) << c.name;
        EXPECT_EQ(f.picks.size(), c.scans) << c.name;
    }
}

TEST(MeetingSummaryJobs, OnlyOneScanRunsAtATimeAndNoneStartsWhileOnScannedRuns) {
    Fixture f({{"A", "1"}});
    f.answerWith(Jobs::Scan::scanned({candidate("A")}, {}));
    // Looks again from inside onScanned. If that started a scan, each scan's end would begin the
    // next one and the scanning would never stop.
    f.whileScanned = [&] { f.kind->lookForWork(holdsAt(start)); };
    f.kind->lookForWork(holdsAt(start));
    f.kind->lookForWork(holdsAt(start));  // while the first runs
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return !f.kind->scanning(); }));
    f.main->runUntilIdle();
    EXPECT_EQ(f.scans(), 1u);
    // The scanner is given the IDs of the requested meetings, so that it can say which of them are
    // gone.
    EXPECT_EQ(f.scannerCalls.at(0), std::vector<std::string>{"A"});
    EXPECT_FALSE(f.kind->scanning());
    ASSERT_EQ(f.picks.size(), 1u);
    EXPECT_TRUE(f.picks[0]);

    // Once the scan has ended, the next look starts another.
    f.look();
    EXPECT_EQ(f.scans(), 2u);
    // False again although A's request is still there: it tells of a running scan, not of waiting
    // requests.
    EXPECT_FALSE(f.kind->askedForFinding());

    // A scan that found nothing to keep: onScanned still starts none.
    f.answerWith(Jobs::Scan::unreadable(std::nullopt));
    f.look();
    EXPECT_EQ(f.scans(), 3u);
    EXPECT_EQ(f.picks.size(), 3u);
}

TEST(MeetingSummaryJobs, APickIsMadeOnlyInsideOnScannedAndNotWhileAReconciliationRuns) {
    Fixture f;
    f.conditions = {true, true, false, {}};
    EXPECT_EQ(f.kind->next(holdsAt(start)), std::nullopt) << "before any scan";
    const auto pick = f.scanAndPick(Jobs::Scan::scanned({candidate("A")}, {}));
    ASSERT_TRUE(pick);
    // The pick is compared whole. Its priority is automatic and its arguments have neither
    // "--force" nor "--answers-request", because nobody asked for this meeting.
    EXPECT_EQ(*pick, (BackgroundJobPick{"A", candidate("A").path, BackgroundJobPriority::automatic,
                                        BackgroundJobCommand{summarizeArguments("A", {}), "summary", "summary-err",
                                                             4'194'304}}));
    // The same holds and the same candidate gave a pick a moment ago. What a scan found is not
    // kept for later, so a caller must call next() from within onScanned.
    EXPECT_EQ(f.kind->next(holdsAt(start)), std::nullopt) << "after the scan's end";

    // The scan is already over when the reconciliation starts, so the check before a scan cannot
    // catch this; next() has to look at the count itself.
    f.whileScanned = [&] { f.kind->reconcileStarted(); };
    EXPECT_EQ(f.scanAndPick(Jobs::Scan::scanned({candidate("A")}, {})), std::nullopt);
}

TEST(MeetingSummaryJobs, ThePickFollowsTheConditionsAndTheHoldsOfThePass) {
    // Both meetings could be picked and B is the newer, so B is the answer when nothing stands in
    // its way. An answer of A means that B alone was held back, and no answer means that automatic
    // picks as a whole were.
    const struct {
        const char* name;
        Jobs::Conditions conditions;
        std::set<std::string> inUse;
        // The delay ends at its very moment: with now at `start`, B delayed until `start` plus one
        // second is passed over, while B delayed until exactly `start` is picked.
        std::map<std::string, Date> delayedUntil;
        // An automatic summary gives way to work of another kind that someone asked for, even with
        // two meetings ready.
        bool askedForWaiting = false;
        // Maps a meeting to the key of the inputs it last failed with. B's key is "K-B", so that
        // value blocks it, while "old" means the inputs have changed since and B may be tried
        // again.
        std::map<std::string, std::string> attempted;
        std::optional<std::string> picked;
    } cases[] = {
        {"automatic summaries on", {true, true, false, {}}, {}, {}, false, {}, "B"},
        {"automatic summaries off", {false, true, false, {}}, {}, {}, false, {}, std::nullopt},
        {"no model", {true, false, false, {}}, {}, {}, false, {}, std::nullopt},
        {"B waits for its final transcript", {true, true, false, {"B"}}, {}, {}, false, {}, "A"},
        {"B in use", {true, true, false, {}}, {"B"}, {}, false, {}, "A"},
        {"B delayed a second more", {true, true, false, {}}, {}, {{"B", start + std::chrono::seconds(1)}}, false, {},
         "A"},
        {"B's delay is over", {true, true, false, {}}, {}, {{"B", start}}, false, {}, "B"},
        {"asked-for work of another kind waits", {true, true, false, {}}, {}, {}, true, {}, std::nullopt},
        {"B failed for these inputs", {true, true, false, {}}, {}, {}, false, {{"B", "K-B"}}, "A"},
        {"B failed for older inputs", {true, true, false, {}}, {}, {}, false, {{"B", "old"}}, "B"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.conditions = c.conditions;
        // Must be set before the scan, because the pick is made inside it.
        f.kind->setAttempted(c.attempted);
        f.scannedHolds.inUse = c.inUse;
        f.scannedHolds.delayedUntil = c.delayedUntil;
        f.scannedHolds.askedForWaiting = c.askedForWaiting;
        Candidate a = candidate("A");
        Candidate b = candidate("B");
        b.createdAt = start + std::chrono::seconds(10);  // the newer
        const auto pick = f.scanAndPick(Jobs::Scan::scanned({a, b}, {}));
        EXPECT_EQ(pick ? std::optional<std::string>(pick->sessionID) : std::nullopt, c.picked) << c.name;
    }
}

TEST(MeetingSummaryJobs, TheLaterOfTwoRequestsIsAnsweredFirstAndTheEndRemovesBoth) {
    // A asks twice with B in between. A list answered from the front, or by first appearance,
    // would not give R3 as the request to answer.
    Fixture f({{"A", "R1"}, {"B", "R2"}, {"A", "R3"}});
    // Automatic summaries are off, so a pick can come from a request alone.
    f.conditions = {false, true, false, {}};
    const auto pick = f.scanAndPick(Jobs::Scan::scanned({candidate("A"), candidate("B")}, {}));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->sessionID, "A");  // the most recent request
    EXPECT_EQ(pick->priority, BackgroundJobPriority::askedFor);
    // The command carries the ID of the latest request, R3, although R1 is waiting for the same
    // meeting.
    EXPECT_EQ(pick->command.arguments, summarizeArguments("A", {"--force", "--answers-request", "R3"}));

    // One summary serves both of A's requests: R1 and R3 go together and {B, R2} is left.
    EXPECT_EQ(f.kind->ended("A", exited(0, outcomeOf(Status::written, 0)), false), BackgroundJobEnd::finished());
    EXPECT_EQ(f.kind->requests(), (std::vector<Request>{{"B", "R2"}}));
    EXPECT_EQ(f.saved.back(), f.kind->requests());
    EXPECT_TRUE(f.failures.empty());
}

TEST(MeetingSummaryJobs, AJobsEndIsJudgedByItsOutcomeThenByItsExitCode) {
    const std::string message = "The local model did not answer in time.";
    // An outcome decides first. Without one, a preempted job is retried; otherwise exit code 0
    // counts as finished without a failure, and another code becomes a failure whose message is
    // made from it, such as code 9 below.
    const struct {
        const char* name;
        std::int32_t code;
        std::optional<Outcome> outcome;
        // Matters when there is no outcome. With a failed outcome the job is treated as failed all
        // the same, so a preempted job can still use up its request.
        bool preempted;
        // Written with exit code 3 gives wait(300) and not finished: the summary is there and the
        // request is done, but the end asks for a pause.
        BackgroundJobEnd end;
        // True in exactly the rows that end in retryMeeting. The retry needs the request, as it
        // carries the ID to answer; in the other rows it is removed and B's stays.
        bool requestKept;
        std::optional<std::string> failure;  // told to onRequestFailed
        // Goes together with a failure message. Keeping the key stops the automatic pick from
        // repeating a failure on the same inputs.
        bool attempted;                      // the key is kept in attempted
        std::string logged;
    } cases[] = {
        {"busy", 1, outcomeOf(Status::busy, 1), false, BackgroundJobEnd::retryMeeting(), true, {}, false, "busy"},
        {"changed", 1, outcomeOf(Status::changed, 1), false, BackgroundJobEnd::retryMeeting(), true, {}, false,
         "changed"},
        {"unreadable", 1, outcomeOf(Status::unreadable, 1), false, BackgroundJobEnd::retryMeeting(), true, {}, false,
         "unreadable"},
        {"cancelled", 1, outcomeOf(Status::cancelled, 1), false, BackgroundJobEnd::retryMeeting(), true, {}, false,
         "cancelled"},
        {"preempted without an outcome", 143, std::nullopt, true, BackgroundJobEnd::retryMeeting(), true, {}, false,
         "no result"},
        {"written", 0, outcomeOf(Status::written, 0), false, BackgroundJobEnd::finished(), false, {}, false,
         "written"},
        {"written without the transcript files", 3, outcomeOf(Status::written, 3), false,
         BackgroundJobEnd::wait(300), false, {}, false, "written"},
        {"current", 0, outcomeOf(Status::current, 0), false, BackgroundJobEnd::finished(), false, {}, false,
         "current"},
        {"failed", 1, outcomeOf(Status::failed, 1, message), false, BackgroundJobEnd::finished(), false, message, true,
         "failed"},
        {"preempted with a failed outcome", 1, outcomeOf(Status::failed, 1, message), true,
         BackgroundJobEnd::finished(), false, message, true, "failed"},
        {"no transcript", 1, outcomeOf(Status::noTranscript, 1, "No words."), false, BackgroundJobEnd::finished(),
         false, "No words.", true, "noTranscript"},
        {"stopped without an outcome", 9, std::nullopt, false, BackgroundJobEnd::finished(), false,
         "The summary command stopped (code 9).", true, "no result"},
        {"no outcome but exit 0", 0, std::nullopt, false, BackgroundJobEnd::finished(), false, {}, false,
         "no result"},
    };
    for (const auto& c : cases) {
        Fixture f({{"A", "R1"}, {"B", "R2"}});
        f.conditions = {true, true, false, {}};
        // An older key makes three results distinct: a failure replaces it with K-A, a written
        // summary erases it, and the other ends leave K-old in place.
        f.kind->setAttempted({{"A", "K-old"}});
        // The job has to be picked first, because the key that a failure records is the one its
        // candidate had at the pick.
        const auto pick = f.scanAndPick(Jobs::Scan::scanned({candidate("A")}, {}));
        ASSERT_TRUE(pick) << c.name;
        // Starts after the pick, so that it holds just what ended() logs.
        LogCapture capture;
        EXPECT_EQ(f.kind->ended("A", exited(c.code, c.outcome), c.preempted), c.end) << c.name;
        EXPECT_EQ(f.kind->requests(), c.requestKept ? (std::vector<Request>{{"A", "R1"}, {"B", "R2"}})
                                                    : (std::vector<Request>{{"B", "R2"}}))
            << c.name;
        if (c.failure) {
            EXPECT_EQ(f.failures, (std::vector<std::pair<std::string, std::string>>{{"A", *c.failure}})) << c.name;
        } else {
            EXPECT_TRUE(f.failures.empty()) << c.name;
        }
        // The exit code plays no part here: a summary written with code 3 erases the old key as
        // well.
        const bool written = c.outcome && c.outcome->status == Status::written;
        const std::map<std::string, std::string> attempted =
            c.attempted ? std::map<std::string, std::string>{{"A", "K-A"}}
            : written   ? std::map<std::string, std::string>{}
                        : std::map<std::string, std::string>{{"A", "K-old"}};
        EXPECT_EQ(f.kind->attempted(), attempted) << c.name;
        // The whole list is compared, so each end must log exactly one line.
        EXPECT_EQ(capture.messages("meeting"), std::vector<std::string>{"Summary of A: " + c.logged}) << c.name;
    }
}

TEST(MeetingSummaryJobs, AFailedAutomaticJobTellsNobodyAndAMeetingWithoutAKeyLeavesNoAttempt) {
    Fixture f;
    f.conditions = {true, true, false, {}};
    ASSERT_TRUE(f.scanAndPick(Jobs::Scan::scanned({candidate("A")}, {})));
    EXPECT_EQ(f.kind->ended("A", exited(1, outcomeOf(Status::failed, 1, "Broke.")), false),
              BackgroundJobEnd::finished());
    // A has no request, so there is nobody to tell. The failure shows in `attempted` alone.
    EXPECT_TRUE(f.failures.empty());
    EXPECT_EQ(f.kind->attempted(), (std::map<std::string, std::string>{{"A", "K-A"}}));
    // The candidate still has the key K-A, which is now the attempted one, so the automatic pick
    // passes it over.
    EXPECT_EQ(f.scanAndPick(Jobs::Scan::scanned({candidate("A")}, {})), std::nullopt) << "same inputs";

    // A later pick (a request) of a meeting whose key could not be found
    // forgets an earlier key: its failure records nothing.
    f.kind->setRequests({{"B", "R1"}});
    ASSERT_TRUE(f.scanAndPick(Jobs::Scan::scanned({candidate("B")}, {})));
    // A current summary is not a failure, so K-B is known from this pick but not recorded as
    // attempted.
    f.kind->ended("B", exited(0, outcomeOf(Status::current, 0)), false);
    f.kind->setRequests({{"B", "R2"}});
    Candidate keyless = candidate("B");
    keyless.key.reset();
    // A request is picked even without a key; the key matters just for remembering a failure.
    ASSERT_TRUE(f.scanAndPick(Jobs::Scan::scanned({keyless}, {})));
    f.kind->ended("B", exited(1, outcomeOf(Status::failed, 1, "Broke.")), false);
    EXPECT_EQ(f.failures, (std::vector<std::pair<std::string, std::string>>{{"B", "Broke."}}));
    // Had K-B from the first pick been kept, B would now be marked as failed for inputs that this
    // job was not known to have.
    EXPECT_FALSE(f.kind->attempted().contains("B"));
}

TEST(MeetingSummaryJobs, AScanDropsTheRequestsItFindsAnsweredOrGoneOnlyOnceTheLaunchIsReady) {
    // Answered means that the summary belongs to the present transcript TR1, is current and names
    // the very request R1. B has no summary, so its request stays open.
    Candidate answered = candidate("A");
    answered.summaryTranscriptID = "TR1";
    answered.summaryAnswersRequest = "R1";
    answered.summaryCurrent = true;
    // One request for each fate: A's is answered, G is reported gone and B's still waits.
    const auto scan = Jobs::Scan::scanned({answered, candidate("B")}, {"G"});
    const std::vector<Request> requests{{"A", "R1"}, {"G", "R2"}, {"B", "R3"}};

    // Scans that end after the launch stopped being ready, or while a
    // reconciliation runs, drop nothing and pick nothing.
    for (const bool reconciles : {false, true}) {
        Fixture held(requests);
        held.answerWith(scan);
        // The scan has to start while the launch is ready, because otherwise lookForWork would not
        // start one. The state changes after that, so it is the scan's end that must check it
        // again.
        held.kind->lookForWork(holdsAt(start));
        ASSERT_TRUE(held.kind->scanning());
        if (reconciles) {
            held.kind->reconcileStarted();
        } else {
            held.kind->setLaunchReady(false);
        }
        ASSERT_TRUE(pumpUntil(*held.main, [&] { return !held.kind->scanning(); }));
        EXPECT_EQ(held.kind->requests(), requests) << reconciles;
        EXPECT_TRUE(held.saved.empty()) << reconciles;
        // onScanned still runs once, and next() inside it gives nothing.
        EXPECT_EQ(held.picks, (std::vector<std::optional<BackgroundJobPick>>{std::nullopt})) << reconciles;
    }

    Fixture ready(requests);
    // With automatic summaries and the model both off there is no pick for B, which shows that
    // dropping requests does not depend on these conditions.
    ready.conditions = {false, false, false, {}};
    EXPECT_EQ(ready.scanAndPick(scan), std::nullopt);
    // From {A, R1}, {G, R2} and {B, R3} just the last is left, and both removals are saved in one
    // call.
    EXPECT_EQ(ready.kind->requests(), (std::vector<Request>{{"B", "R3"}}));
    EXPECT_EQ(ready.saved, (std::vector<std::vector<Request>>{{{"B", "R3"}}}));

    // Nothing to drop: the unchanged list is saved all the same.
    EXPECT_EQ(ready.scanAndPick(Jobs::Scan::scanned({candidate("B")}, {})), std::nullopt);
    EXPECT_EQ(ready.saved.size(), 2u);
}

TEST(MeetingSummaryJobs, AnUnreadablePeopleStoreIsToldOnceGivesNoPickAndTheNextGoodScanClearsIt) {
    Fixture f({{"A", "R1"}});
    EXPECT_EQ(f.scanAndPick(Jobs::Scan::unreadable("the people store: it is damaged")), std::nullopt);
    EXPECT_EQ(f.kind->peopleStoreProblem(), "the people store: it is damaged");
    // onProblemChanged tells of a change of the text, not of each failed scan.
    EXPECT_EQ(f.problemChanges, 1);
    EXPECT_EQ(f.scanAndPick(Jobs::Scan::unreadable("the people store: it is damaged")), std::nullopt);
    // A scan that fails without a text neither clears nor replaces the problem already shown.
    EXPECT_EQ(f.scanAndPick(Jobs::Scan::unreadable(std::nullopt)), std::nullopt);
    EXPECT_EQ(f.problemChanges, 1) << "the same problem, then one without a text";
    EXPECT_EQ(f.kind->peopleStoreProblem(), "the people store: it is damaged");
    // An unreadable scan says nothing about the meetings, so no request is dropped and nothing is
    // saved.
    EXPECT_EQ(f.kind->requests(), (std::vector<Request>{{"A", "R1"}}));
    EXPECT_TRUE(f.saved.empty());

    EXPECT_TRUE(f.scanAndPick(Jobs::Scan::scanned({candidate("A")}, {})));
    EXPECT_EQ(f.kind->peopleStoreProblem(), std::nullopt);
    // The second change is the clearing: a scan that reads well sets the problem back to none and
    // tells of it once.
    EXPECT_EQ(f.problemChanges, 2);
}

TEST(MeetingSummaryJobs, AScannerThatThrowsEndsTheScanWithNothingAndTheNextLookScansAgain) {
    Fixture f;
    int calls = 0;
    // A second kind on the fixture's executor, since the fixture's scanner cannot throw. The
    // fixture's own kind is never asked to look here.
    Jobs::Setup setup{.env = testsupport::testEnv()};
    setup.main = f.main;
    setup.scanner = [&calls](const fs::path&, const std::vector<std::string>&) -> Jobs::Scan {
        // Thrown on a worker. The kind has to catch it and still end the scan, or scanning() would
        // stay true and block all later looks.
        if (++calls == 1) throw AurenError::io("The sessions folder could not be read.");
        return Jobs::Scan::scanned({candidate("A")}, {});
    };
    const auto kind = std::make_shared<Jobs>(std::move(setup));
    kind->root = fs::path("/sessions");
    kind->setLaunchReady(true);
    kind->conditions = [] { return Jobs::Conditions{true, true, false, {}}; };
    std::vector<std::optional<BackgroundJobPick>> picks;
    kind->onScanned = [&] { picks.push_back(kind->next(holdsAt(start))); };
    for (int look = 0; look < 2; ++look) {
        kind->lookForWork(holdsAt(start));
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return !kind->scanning(); }));
        f.main->runUntilIdle();
    }
    ASSERT_EQ(picks.size(), 2u);
    // onScanned runs after the failed scan too, with nothing to pick.
    EXPECT_EQ(picks[0], std::nullopt);
    ASSERT_TRUE(picks[1]);
    EXPECT_EQ(picks[1]->sessionID, "A");
}

TEST(MeetingSummaryJobs, AScanEndingAfterTheKindIsGoneIsDropped) {
    WorkerPool workers{1, "auren-summarytest"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    // Shared and captured by value, so the scanner can count even after the kind is gone.
    const auto scanned = std::make_shared<std::atomic<int>>(0);
    Jobs::Setup setup{.env = testsupport::testEnv()};
    setup.main = main;
    setup.scanner = [scanned](const fs::path&, const std::vector<std::string>&) {
        ++*scanned;
        return Jobs::Scan::scanned({}, {});
    };
    auto kind = std::make_shared<Jobs>(std::move(setup));
    kind->root = fs::path("/sessions");
    kind->setLaunchReady(true);
    auto told = std::make_shared<int>(0);
    kind->onScanned = [told] { ++*told; };
    kind->lookForWork(holdsAt(start));
    // The scan may be queued or running at this point. It must still call its scanner, which the
    // wait below relies on, but it may not reach the kind any more.
    kind.reset();
    ASSERT_TRUE(pumpUntil(*main, [&] { return scanned->load() == 1; }));
    main->runUntilIdle();
    // The count reaches 1 inside the scanner, before its result is handed back. `main` is
    // therefore run once more after the pool is shut down, to catch an end that comes late.
    workers.shutdown();
    main->runUntilIdle();
    EXPECT_EQ(*told, 0);
}

// Through the coordinator, with a scripted runner whose jobs the test ends
// with an outcome; onScanned asks for a pass as the app's does.
struct Coordinated {
    // Comes first because the runner and the coordinator are built from its executor and its kind.
    Fixture f;
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>(f.main);
    RecordingEnvironment environment;
    std::shared_ptr<BackgroundJobCoordinator> coordinator;

    explicit Coordinated(std::vector<Request> requests) : f(std::move(requests)) {
        coordinator = BackgroundJobCoordinator::make(f.main, runner, {f.kind}, environment.functions());
        // Replaces the fixture's own onScanned, so `picks` stays empty here; a pick shows as a job
        // started in the runner.
        f.kind->onScanned = [this] { coordinator->schedule(); };
    }
    // A pass; then waits for its scan and the pass at the scan's end.
    void pass() {
        coordinator->schedule();
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return !f.kind->scanning(); }));
        f.main->runUntilIdle();
    }
    void end(std::size_t index, std::int32_t code, const Outcome& outcome) {
        // The completion is posted to `main`, not called from here, and copied so that it does not
        // depend on the list of started jobs. The outcome goes into a std::any because the runner
        // does not know the type of a kind's outcome.
        f.main->post([completion = runner->started.at(index).completion, code, outcome] {
            completion(CommandResult<std::any>{code, std::any(outcome), "", std::nullopt});
        });
        f.main->runUntilIdle();
        // The end of a job leads to another pass, which scans again; waiting for that lets the
        // test see whether a new job was started.
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return !f.kind->scanning(); }));
        f.main->runUntilIdle();
    }
    // Runs the queued work while the coordinator still exists. The fixture's own destructor comes
    // too late for that, since `f` is the last member to be destroyed.
    ~Coordinated() { f.main->runUntilIdle(); }
};

TEST(MeetingSummaryJobs, ThroughTheCoordinatorABusyRequestedMeetingKeepsItsRequestAndRunsAgainAfterAMinute) {
    Coordinated c({{"A", "R1"}});
    // Automatic summaries are off, so both jobs below come from the request.
    c.f.conditions = {false, true, false, {}};
    c.f.answerWith(Jobs::Scan::scanned({candidate("A")}, {}));
    c.pass();
    ASSERT_EQ(c.runner->started.size(), 1u);
    EXPECT_EQ(c.runner->started[0].command.arguments,
              summarizeArguments("A", {"--force", "--answers-request", "R1"}));
    EXPECT_EQ(c.environment.begun.at(0), std::make_pair(std::string("A"), std::string("Writing summary\u2026")));

    c.end(0, 1, outcomeOf(Status::busy, 1, "Another Murmel command is working on this meeting; try again."));
    EXPECT_FALSE(c.coordinator->isRunning());
    EXPECT_EQ(c.f.kind->requests(), (std::vector<Request>{{"A", "R1"}}));
    EXPECT_TRUE(c.f.failures.empty());
    EXPECT_EQ(c.runner->started.size(), 1u) << "the pass after the end scanned; A is delayed";

    // Retrying waits 60 seconds: after 59 the meeting is still held back, and one second more lets
    // it go.
    c.environment.advance(59);
    c.pass();
    EXPECT_EQ(c.runner->started.size(), 1u);
    c.environment.advance(1);
    c.pass();
    ASSERT_EQ(c.runner->started.size(), 2u);
    // The request was kept, so the second command is the same as the first, down to the ID R1.
    EXPECT_EQ(c.runner->started[1].command, c.runner->started[0].command);
}

// Session folders of their own with an empty support folder: the default
// scanner reads them and the people store there.
struct RealFolders {
    SessionFolders folders;
    // Declared after `folders`, so the scopes end before the folders that their values point to.
    std::vector<std::unique_ptr<EnvironmentScope>> scopes;

    RealFolders() {
        for (const auto& [name, value] : folders.environment()) {
            scopes.push_back(std::make_unique<EnvironmentScope>(name, value));
        }
        fs::create_directories(folders.support());
    }
    BuiltSession meeting() const {
        MeetingRequest made;
        made.transcript = helloTranscript(0.2, 1.4);
        return folders.finished(made);
    }
    // Writes a current summary of the meeting that answers `request`.
    void summarise(const BuiltSession& meeting, const std::string& request) const {
        // Takes the names and voices from the same store that the scanner reads, so that the key
        // made from them matches the one a scan works out.
        const SpeakerProfileStore store(folders.support() / "Speakers", testsupport::testEnv());
        const auto voices = SessionSummarizeCommand::VoiceInputs::read(store);
        const MeetingSummaryKey key =
            MeetingSummaryKey::loadChecked(meeting.folder, voices.names, voices.recognition, voices.selfName,
                                           testsupport::testEnv());
        MeetingSummaryRecord record = MeetingSummaryRecord::made({.sessionID = meeting.id,
                                                                  .transcriptID = key.transcriptID,
                                                                  .title = "Standup",
                                                                  .summary = "We met.",
                                                                  .model = "llama",
                                                                  .createdAt = dateFromUnixSeconds(1'700'000'000)});
        // With the transcript ID above, this ties the record to the meeting's present inputs. A
        // different digest would describe other names than the store now holds.
        record.namesDigest = key.namesDigest;
        record.answersRequest = request;
        writeFile(SessionPaths::summary(meeting.folder), AurenJSON::encode(record, true));
    }
};

TEST(MeetingSummaryJobs, TheDefaultScannerReadsTheFoldersAndCallsARequestGoneOnlyWhenItsMeetingSurelyIs) {
    RealFolders real;
    const BuiltSession meeting = real.meeting();
    real.summarise(meeting, "R1");

    // Called directly, with no kind or executor. The meeting is asked for twice and must still
    // give one candidate.
    const auto scan = Jobs::scan(real.folders.sessions(), {meeting.id, "GONE", meeting.id}, testsupport::testEnv());
    const auto* scanned = std::get_if<Jobs::Scan::Scanned>(&scan.value);
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->candidates.size(), 1u);
    EXPECT_EQ(scanned->candidates[0].sessionID, meeting.id);
    EXPECT_EQ(scanned->candidates[0].path, meeting.folder.string());
    EXPECT_TRUE(scanned->candidates[0].summaryCurrent);
    EXPECT_EQ(scanned->candidates[0].summaryAnswersRequest, "R1");
    EXPECT_EQ(scanned->gone, std::set<std::string>{"GONE"});

    // A folder whose manifest does not read: whether GONE is there cannot
    // be told.
    const fs::path broken = real.folders.sessions() / "broken.auren";
    fs::create_directories(broken);
    writeFile(broken / "manifest.json", "{");
    const auto unsure = Jobs::scan(real.folders.sessions(), {"GONE"}, testsupport::testEnv());
    ASSERT_TRUE(std::holds_alternative<Jobs::Scan::Scanned>(unsure.value));
    // The readable meeting is still a candidate: one broken folder makes `gone` uncertain but does
    // not spoil the scan.
    EXPECT_EQ(std::get<Jobs::Scan::Scanned>(unsure.value).candidates.size(), 1u);
    EXPECT_TRUE(std::get<Jobs::Scan::Scanned>(unsure.value).gone.empty());
}

TEST(MeetingSummaryJobs, OnRealFoldersAnAnsweredRequestAndAGoneOneAreDroppedWithoutAJob) {
    RealFolders real;
    const BuiltSession meeting = real.meeting();
    real.summarise(meeting, "R1");
    WorkerPool workers{2, "auren-summarytest"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    std::vector<std::vector<Request>> saved;
    Jobs::Setup setup{.env = testsupport::testEnv()};
    setup.main = main;
    // One request that the summary on disk already answers, and one for a meeting that has no
    // folder.
    setup.requests = {{meeting.id, "R1"}, {"GONE", "R2"}};
    setup.save = [&saved](const std::vector<Request>& list) { saved.push_back(list); };
    const auto kind = std::make_shared<Jobs>(std::move(setup));
    kind->root = real.folders.sessions();
    kind->setLaunchReady(true);
    kind->conditions = [] { return Jobs::Conditions{true, true, false, {}}; };
    std::vector<std::optional<BackgroundJobPick>> picks;
    kind->onScanned = [&] { picks.push_back(kind->next(holdsAt(start))); };

    // While GONE cannot be told from a broken folder, its request stays.
    const fs::path broken = real.folders.sessions() / "broken.auren";
    fs::create_directories(broken);
    writeFile(broken / "manifest.json", "{");
    kind->lookForWork(holdsAt(start));
    ASSERT_TRUE(pumpUntil(*main, [&] { return !kind->scanning(); }));
    // The answered request goes at once, since the broken folder casts doubt on missing meetings
    // alone.
    EXPECT_EQ(kind->requests(), (std::vector<Request>{{"GONE", "R2"}}));
    EXPECT_EQ(picks, (std::vector<std::optional<BackgroundJobPick>>{std::nullopt}));

    // With all folders readable again, the absence of GONE is certain and the next scan may drop
    // its request.
    fs::remove_all(broken);
    kind->lookForWork(holdsAt(start));
    ASSERT_TRUE(pumpUntil(*main, [&] { return !kind->scanning(); }));
    main->runUntilIdle();
    EXPECT_TRUE(kind->requests().empty());
    // One save for each scan: first the list with GONE left in it, then the empty one.
    EXPECT_EQ(saved, (std::vector<std::vector<Request>>{{{"GONE", "R2"}}, {}}));
    EXPECT_EQ(picks.size(), 2u);
    // Automatic summaries and the model are both on, yet there is no job, because the meeting's
    // summary is current.
    EXPECT_EQ(picks.back(), std::nullopt);
}

TEST(MeetingSummaryJobs, APeopleStoreOfANewerVersionIsTheProblemShownAndAnyOtherDamageIsNot) {
    RealFolders real;
    real.meeting();
    const fs::path store = real.folders.support() / "Speakers" / "profiles.json";
    fs::create_directories(store.parent_path());

    writeFile(store, R"({"schemaVersion":99})");
    const auto newer = Jobs::scan(real.folders.sessions(), {}, testsupport::testEnv());
    ASSERT_TRUE(std::holds_alternative<Jobs::Scan::Unreadable>(newer.value));
    const auto& problem = std::get<Jobs::Scan::Unreadable>(newer.value).problem;
    ASSERT_TRUE(problem);
    // rfind with position 0 tests that the text starts with this prefix.
    EXPECT_EQ(problem->rfind("the people store: ", 0), 0u) << *problem;
    EXPECT_NE(problem->find("newer version of Murmel"), std::string::npos) << *problem;

    // Not valid JSON, so no version can be read from it. The scan still fails, but without a text
    // to show.
    writeFile(store, "{");
    EXPECT_EQ(Jobs::scan(real.folders.sessions(), {}, testsupport::testEnv()), Jobs::Scan::unreadable(std::nullopt));
}

TEST(MeetingSummaryJobs, WithTheDefaultScannerANewerPeopleStoreHoldsEveryPickBackUntilItReadsAgain) {
    RealFolders real;
    const BuiltSession meeting = real.meeting();
    const fs::path store = real.folders.support() / "Speakers" / "profiles.json";
    fs::create_directories(store.parent_path());
    writeFile(store, R"({"schemaVersion":99})");
    WorkerPool workers{2, "auren-summarytest"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    Jobs::Setup setup{.env = testsupport::testEnv()};
    setup.main = main;
    // The request is there from the start, so the pick after the store reads again has asked-for
    // priority.
    setup.requests = {{meeting.id, "R1"}};
    const auto kind = std::make_shared<Jobs>(std::move(setup));
    kind->root = real.folders.sessions();
    kind->setLaunchReady(true);
    kind->conditions = [] { return Jobs::Conditions{true, true, false, {}}; };
    int changes = 0;
    kind->onProblemChanged = [&] { ++changes; };
    std::vector<std::optional<BackgroundJobPick>> picks;
    kind->onScanned = [&] { picks.push_back(kind->next(holdsAt(start))); };
    const auto scan = [&] {
        kind->lookForWork(holdsAt(start));
        ASSERT_TRUE(pumpUntil(*main, [&] { return !kind->scanning(); }));
    };

    scan();
    scan();
    ASSERT_TRUE(kind->peopleStoreProblem());
    EXPECT_EQ(kind->peopleStoreProblem()->rfind("the people store: ", 0), 0u) << *kind->peopleStoreProblem();
    // Two scans met the same problem and it was told once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picks, (std::vector<std::optional<BackgroundJobPick>>{std::nullopt, std::nullopt}));
    // The request outlasts the failed scans, which is what makes the pick at the end possible.
    EXPECT_EQ(kind->requests(), (std::vector<Request>{{meeting.id, "R1"}}));

    // A missing store counts as an empty one and not as damage, so removing the file is enough to
    // make the scan succeed.
    fs::remove(store);
    scan();
    EXPECT_EQ(kind->peopleStoreProblem(), std::nullopt);
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(picks.size(), 3u);
    ASSERT_TRUE(picks[2]);
    EXPECT_EQ(picks[2]->sessionID, meeting.id);
    EXPECT_EQ(picks[2]->priority, BackgroundJobPriority::askedFor);
}

// The real command runner, with the commands it was asked to start.
class RecordingRunner final : public BackgroundJobRunner {
public:
    explicit RecordingRunner(std::shared_ptr<BackgroundJobRunner> runner) : runner_(std::move(runner)) {}
    std::vector<BackgroundJobCommand> commands;
    std::shared_ptr<BackgroundJobHandle> startJob(const BackgroundJobCommand& command, Decode decode,
                                                  Completion completion) override {
        // Recorded before it is passed on, so a command that then fails to start is listed too.
        commands.push_back(command);
        return runner_->startJob(command, std::move(decode), std::move(completion));
    }

private:
    std::shared_ptr<BackgroundJobRunner> runner_;
};

// The real tool through the coordinator and the real command runner.
struct RealTool {
    // Comes first because it sets the environment that the members after it are made in, and
    // because `defaults` lives in its folder.
    RealFolders real;
    RecordingEnvironment environment;
    WorkerPool workers{2, "auren-summarytest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    // The requests as the app keeps them.
    UserDefaults defaults{real.folders.path() / "Preferences", testsupport::testEnv()};
    std::vector<std::pair<std::string, std::string>> failures;
    std::shared_ptr<RecordingRunner> runner;
    std::shared_ptr<Jobs> kind;
    std::shared_ptr<BackgroundJobCoordinator> coordinator;

    RealTool() {
        Jobs::Setup setup{.env = testsupport::testEnv()};
        setup.main = main;
        // Writes the list to the defaults in its encoded form, so the test can check what would be
        // read back from storage.
        setup.save = [this](const std::vector<Request>& list) {
            const auto encoded = MeetingSummarySchedule::encodeRequests(list);
            ASSERT_TRUE(encoded);
            defaults.set(MeetingSummarySchedule::requestQueueDefaultsKey, nlohmann::json(*encoded));
        };
        kind = std::make_shared<Jobs>(std::move(setup));
        kind->root = real.folders.sessions();
        kind->setLaunchReady(true);
        // Claims a model the tool does not have.
        kind->conditions = [] { return Jobs::Conditions{true, true, false, {}}; };
        kind->onRequestFailed = [this](const std::string& sessionID, const std::string& message) {
            failures.emplace_back(sessionID, message);
        };
        const auto launcher = MaintenanceLauncher::make(fs::path(AUREN_MURMEL_PATH), main,
                                                        WorkerPool::current().timer());
        runner = std::make_shared<RecordingRunner>(
            std::make_shared<CommandRunner>(launcher, real.folders.path(), testsupport::testEnv()));
        auto functions = environment.functions();
        // Takes the place of the recording environment's answer, so the coordinator sees the lock
        // file in the same support folder that the tool works with.
        functions.lockState = [this] {
            return DeepTranscriptionLock::state(real.folders.support() / "deep-transcription.lock", testsupport::testEnv());
        };
        coordinator = BackgroundJobCoordinator::make(main, runner, {kind}, functions);
        kind->onScanned = [this] { coordinator->schedule(); };
    }
    // A pass; then waits until its scan and any job it started have ended.
    void pass() {
        coordinator->schedule();
        // Both conditions are needed: the job starts from the pass at the scan's end, and its own
        // end leads to another scan. The limit is long because a real process runs in between.
        ASSERT_TRUE(pumpUntil(
            *main, [&] { return !kind->scanning() && !coordinator->isRunning(); }, std::chrono::seconds(120)));
        main->runUntilIdle();
    }
    ~RealTool() { main->runUntilIdle(); }
};

std::vector<Request> stored(const UserDefaults& defaults) {
    // Reads the list back from the defaults through the decoder, so a comparison covers the stored
    // form and not just the kind's memory.
    return MeetingSummarySchedule::decodeRequests(defaults.string(MeetingSummarySchedule::requestQueueDefaultsKey))
        .requests;
}

TEST(MeetingSummaryJobs, TheRealToolWithoutTheModelAnswersARequestUnavailableAndTheMeetingIsNotPickedAgain) {
    const std::string id = "5B1B0C1E-7B1A-4B53-9E5A-2B1F3C4D5E6F";
    const auto tool = std::make_unique<RealTool>();
    const BuiltSession meeting = tool->real.meeting();
    // Set after construction, so that it goes through save and reaches the defaults.
    tool->kind->setRequests({{meeting.id, id}});
    EXPECT_EQ(stored(tool->defaults), (std::vector<Request>{{meeting.id, id}}));
    LogCapture capture;
    tool->pass();

    ASSERT_EQ(tool->runner->commands.size(), 1u);
    EXPECT_EQ(tool->runner->commands[0].arguments,
              (std::vector<std::string>{"session", "summarize", meeting.folder.string(), "--json", "--force",
                                        "--answers-request", id}));
    ASSERT_EQ(tool->environment.begun.size(), 1u);
    EXPECT_EQ(tool->environment.begun[0], std::make_pair(meeting.id, std::string("Writing summary\u2026")));
    // The conditions claim a model, so the job is started and the tool itself reports that there
    // is none. Its message reaches onRequestFailed unchanged.
    EXPECT_EQ(tool->failures,
              (std::vector<std::pair<std::string, std::string>>{
                  {meeting.id, "Meetings are not summarized: install it with murmel setup --tidy-model."}}));
    EXPECT_TRUE(tool->kind->requests().empty());
    EXPECT_EQ(stored(tool->defaults), std::vector<Request>{});
    // The failure is remembered with the meeting's key. The request is gone as well, so an
    // automatic pick is the one way left to this meeting, and the key closes it.
    ASSERT_TRUE(tool->kind->attempted().contains(meeting.id));
    const auto messages = capture.messages("meeting");
    // Looks for one line among several, since other parts that run here may log to the same
    // category.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
        return message == "Summary of " + meeting.id + ": unavailable";
    })) << ::testing::PrintToString(messages);

    // The pass after the end scanned again; later passes start nothing
    // while the meeting's inputs stay the same.
    tool->environment.advance(3600);
    tool->pass();
    EXPECT_EQ(tool->environment.begun.size(), 1u);
    EXPECT_EQ(tool->runner->commands.size(), 1u);
    EXPECT_EQ(tool->failures.size(), 1u);
}

}  // namespace MeetingSummaryJobsTests
}  // namespace auren
