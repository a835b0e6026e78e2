/*
 * Tests the background job kind that works through meetings lacking an echo analysis, first alone,
 * then inside a BackgroundJobCoordinator with a scripted runner, and last with the real tool run
 * as a process. A scan or setQueue fills the kind's queue, next() picks from it, preparation()
 * checks that the pick still needs the work, and ended() turns the exit into a finish, a retry or
 * a stop. The fixtures build on each other: Jobs scripts the need check, while Scanned and
 * Coordinated wrap it with a manually pumped main executor. Work posted to that executor runs only
 * while a test pumps it, so tests can look at the states in between. Fixtures whose callbacks
 * refer to themselves drain the executor in their destructors, before their members go.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/EchoCatchUpJobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "BackgroundJobTestSupport.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/SessionFolders.hpp"

namespace auren {
namespace EchoCatchUpJobsTests {

namespace fs = std::filesystem;
using namespace testsupport;
using Candidate = EchoCatchUpSchedule::Candidate;
using RunEnd = EchoCatchUpSchedule::RunEnd;
using Outcome = SessionEchoAnalyzeCommand::Outcome;

// Serves both as the date in the candidates and as the scans' clock, so candidates built in
// separate calls compare equal.
const Date start = dateFromUnixSeconds(1'800'000'000);

Date after(double seconds) {
    return start + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// The path follows from the ID: "A" gives "/sessions/A.auren". pickOf and the `notNeeded` sets
// take their paths from here, so they match by exact text. The folder need not exist, as the need
// check is scripted.
Candidate candidate(const std::string& sessionID) {
    return Candidate{sessionID, "/sessions/" + sessionID + ".auren", start};
}

std::vector<Candidate> candidates(const std::vector<std::string>& sessionIDs) {
    std::vector<Candidate> made;
    for (const auto& sessionID : sessionIDs) made.push_back(candidate(sessionID));
    return made;
}

// Everything but the time stays at its default, so a test sets just the hold it is about.
BackgroundJobHolds holdsAt(Date now) {
    BackgroundJobHolds holds;
    holds.now = now;
    return holds;
}

// Without `outcome` this stands for a run that left no readable result, which the kind must cope
// with even when the status is 3.
CommandResult<Outcome> exited(std::int32_t code, std::string errors = "", std::optional<Outcome> outcome = {}) {
    return CommandResult<Outcome>{code, std::move(outcome), std::move(errors), std::nullopt};
}

// The whole pick the kind must produce for a meeting, command line included. Its path comes from
// candidate(), so a pick whose path or command names another folder compares unequal.
BackgroundJobPick pickOf(const std::string& sessionID) {
    const std::string path = candidate(sessionID).path;
    return BackgroundJobPick{sessionID, path, BackgroundJobPriority::catchUp,
                             BackgroundJobCommand{{"session", "echo-analyze", path, "--json"}, "echo", "echo-err",
                                                  1024 * 1024}};
}

// A kind whose needsAnalysis answers from a set and counts its calls.
struct Jobs {
    // Shared with the need check, which may run on a worker and after the kind is gone: the count
    // has to be atomic and must not belong to the kind.
    std::shared_ptr<std::atomic<int>> checks = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<EchoCatchUpJobs> kind;

    // `notNeeded`: the paths that no longer need the analysis.
    explicit Jobs(std::vector<Candidate> queue = {}, std::set<std::string> notNeeded = {}) {
        EchoCatchUpJobs::Setup setup{.env = testsupport::testEnv()};
        // Captures the counter and the set by value, not `this`, so a preparation taken from the
        // kind can still be called once the kind is reset. The lookup compares the full path text,
        // not the session ID.
        setup.needsAnalysis = [notNeeded = std::move(notNeeded), checks = checks](const fs::path& session) {
            ++*checks;
            return !notNeeded.contains(session.string());
        };
        kind = std::make_shared<EchoCatchUpJobs>(std::move(setup));
        // Filling the queue this way does not count as a scan: a kind fresh from here still
        // reports finding().
        kind->setQueue(std::move(queue));
    }
};

TEST(EchoCatchUpJobs, ItNamesItselfHoldsTheReviewAndBacksOffUpToHalfAnHour) {
    Jobs jobs;
    EXPECT_EQ(jobs.kind->name(), "Echo analysis");
    EXPECT_EQ(jobs.kind->runningText(), "Removing echo\u2026");
    EXPECT_EQ(jobs.kind->reviewHold(), ReviewMaintenance::Command::echoAnalysis);
    // A run that could not start at all holds back the whole kind, unlike a busy meeting, which
    // gives retryMeeting and delays just itself.
    EXPECT_EQ(jobs.kind->startFailed("A"), BackgroundJobEnd::retryAll());
    EXPECT_FALSE(jobs.kind->askedForFinding());
    EXPECT_FALSE(jobs.kind->askedForWaiting(holdsAt(start)));
    // Doubles from one minute and stops at 1800 seconds: attempt 5 gives 60 * 16 = 960, and
    // attempt 6 would give 1920 and is capped. Zero attempts count as one.
    const std::map<std::int64_t, double> delays{{0, 60},   {1, 60},   {2, 120},  {3, 240},
                                                {4, 480},  {5, 960},  {6, 1800}, {7, 1800}};
    for (const auto& [attempts, seconds] : delays) EXPECT_EQ(jobs.kind->retryDelay(attempts), seconds) << attempts;

    // Before the first scan: still finding, nothing to pick.
    EXPECT_TRUE(jobs.kind->finding());
    EXPECT_EQ(jobs.kind->next(holdsAt(start)), std::nullopt);
}

TEST(EchoCatchUpJobs, ThePickIsTheFirstQueuedMeetingNotRunningInUseFailedOrStillDelayed) {
    const struct {
        const char* name;
        std::optional<std::string> running;
        std::set<std::string> inUse;
        // Empty means that no run ended before the pick.
        std::string endedFirst;  // a meeting whose run failed before
        // A delay binds only while its time is later than now: after(1) holds A back, while a
        // delay until `start` itself is already over.
        std::map<std::string, Date> delayedUntil;
        // None when each queued meeting is held back. The last row does it with two different
        // holds, A in use and B running, so the holds must add up.
        std::optional<std::string> picked;
    } cases[] = {
        {"the first", std::nullopt, {}, "", {}, "A"},
        {"A running", "A", {}, "", {}, "B"},
        {"A in use", std::nullopt, {"A"}, "", {}, "B"},
        {"A failed", std::nullopt, {}, "A", {}, "B"},
        {"A delayed a second more", std::nullopt, {}, "", {{"A", after(1)}}, "B"},
        {"A's delay ends now", std::nullopt, {}, "", {{"A", start}}, "A"},
        {"A and B held back", "B", {"A"}, "", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        Jobs jobs(candidates({"A", "B"}));
        // Status 1 with an error that is not one of the busy messages is a lasting failure, so
        // this takes A off the queue and remembers it as ended.
        if (!c.endedFirst.empty()) jobs.kind->ended(c.endedFirst, exited(1, "Error: Something broke.\n"), false);
        // Without this the failed row would prove little: A would be skipped just for having left
        // the queue, not because the kind remembers its end.
        jobs.kind->setQueue(candidates({"A", "B"}));  // a later scan lists it again
        auto holds = holdsAt(start);
        holds.running = c.running;
        holds.inUse = c.inUse;
        holds.delayedUntil = c.delayedUntil;
        const auto pick = jobs.kind->next(holds);
        if (!c.picked) {
            EXPECT_EQ(pick, std::nullopt) << c.name;
            continue;
        }
        EXPECT_EQ(pick, std::optional<BackgroundJobPick>(pickOf(*c.picked))) << c.name;
    }
}

// Status 0 is done and 3 is partly done. Status 1 depends on the error text: the three busy
// messages mean a later retry, other text a failure. Status 143 is 128 plus SIGTERM's 15, and
// counts as a stop only if the run was preempted.
TEST(EchoCatchUpJobs, AnExitIsJudgedByItsStatusAndErrorsAndOnlyAHandledMeetingLeavesTheQueue) {
    Outcome partly;
    partly.summary = "The echo analysis was saved, but a voice sample was not updated.";
    // Built from the lock's own constant, so rewording that message cannot part the kind's
    // matching from this test unnoticed.
    const std::string busy = std::string("Error: ") + DeepTranscriptionLock::busyMessage + "\n";
    const struct {
        const char* name;
        std::int32_t code;
        std::string errors;
        std::optional<Outcome> outcome;
        // The only thing that tells the two 143 rows apart in kind: the same status is a harmless
        // stop when true and a failure when false.
        bool preempted;
        BackgroundJobEnd end;
        // In both failed rows the text is the last line of the errors without its "Error: "
        // prefix, so the "Analysing" progress line before it is dropped. A partial end takes the
        // outcome's summary, or an empty text when there is no outcome.
        std::optional<RunEnd> problem;  // none: no problem and, when dequeued, ended
        bool dequeued;
        // Just the failures are logged as errors here. A partial end is kept as a problem but
        // writes no such line.
        bool logged;
    } cases[] = {
        {"done", 0, "", std::nullopt, false, BackgroundJobEnd::finished(), std::nullopt, true, false},
        {"partly done", 3, "", partly, false, BackgroundJobEnd::finished(), RunEnd::partial(partly.summary), true,
         false},
        {"partly done, no outcome", 3, "", std::nullopt, false, BackgroundJobEnd::finished(), RunEnd::partial(""),
         true, false},
        {"still recording", 1, "Error: This meeting is still recording. Stop it before analysing its echo.\n",
         std::nullopt, false, BackgroundJobEnd::retryMeeting(), std::nullopt, false, false},
        {"held elsewhere", 1, "Error: Another Murmel process is processing this session.\n", std::nullopt, false,
         BackgroundJobEnd::retryMeeting(), std::nullopt, false, false},
        {"job lock busy", 1, busy, std::nullopt, false, BackgroundJobEnd::retryMeeting(), std::nullopt, false, false},
        {"another error", 1, "Analysing\u2026\nError: The microphone audio could not be read.\n", std::nullopt, false,
         BackgroundJobEnd::finished(), RunEnd::failed("The microphone audio could not be read."), true, true},
        {"stopped for a meeting", 143, "Analysing\u2026\n", std::nullopt, true, BackgroundJobEnd::stopped(),
         std::nullopt, false, false},
        {"terminated by someone else", 143, "Analysing\u2026\nStopped by the system.\n", std::nullopt, false,
         BackgroundJobEnd::finished(), RunEnd::failed("Stopped by the system."), true, true},
    };
    for (const auto& c : cases) {
        // B sits in the middle so that its removal also shows A and C keeping their order.
        Jobs jobs(candidates({"A", "B", "C"}));
        // One capture for each row, so the messages compared below come from this run alone.
        LogCapture capture;
        EXPECT_EQ(jobs.kind->ended("B", exited(c.code, c.errors, c.outcome), c.preempted), c.end) << c.name;
        EXPECT_EQ(jobs.kind->queue(), c.dequeued ? candidates({"A", "C"}) : candidates({"A", "B", "C"})) << c.name;
        EXPECT_EQ(jobs.kind->endedSessions(), c.dequeued ? std::set<std::string>{"B"} : std::set<std::string>{})
            << c.name;
        std::map<std::string, RunEnd> problems;
        if (c.problem) problems.emplace("B", *c.problem);
        EXPECT_EQ(jobs.kind->problems(), problems) << c.name;
        // failed() holds B after a clean exit as well, when problems() is empty. It names the
        // meetings not to pick again, so it cannot be read as a list of errors.
        EXPECT_EQ(jobs.kind->failed(), jobs.kind->endedSessions()) << c.name;
        const std::vector<std::string> logged{"Echo analysis of B failed; tried again at the next launch"};
        EXPECT_EQ(capture.messages("meeting"), c.logged ? logged : std::vector<std::string>{}) << c.name;
        if (c.logged) EXPECT_EQ(capture.lines().at(0).level, LogLevel::error) << c.name;
    }
}

TEST(EchoCatchUpJobs, ADoneRunClearsAnEarlierProblemButANothingToDoEndKeepsIt) {
    Jobs jobs(candidates({"A", "B"}));
    jobs.kind->ended("A", exited(3), false);
    // A has already left the queue here. A second end for it is still accepted, and its success
    // replaces the earlier partial one.
    jobs.kind->ended("A", exited(0), false);
    EXPECT_TRUE(jobs.kind->problems().empty());

    jobs.kind->ended("B", exited(3), false);
    // Nothing to do takes the meeting off the queue and marks it ended like a real run, but says
    // nothing about how an earlier run went, so that problem has to stay.
    EXPECT_EQ(jobs.kind->nothingToDo("B"), BackgroundJobEnd::finished());
    EXPECT_EQ(jobs.kind->problems(), (std::map<std::string, RunEnd>{{"B", RunEnd::partial("")}}));
    EXPECT_EQ(jobs.kind->endedSessions(), (std::set<std::string>{"A", "B"}));
    EXPECT_TRUE(jobs.kind->queue().empty());
}

TEST(EchoCatchUpJobs, ThePreparationChecksThePicksFolderAndOwnsWhatItUsesSoItOutlivesTheKind) {
    // The queue is empty on purpose: a preparation works from the pick it is given, not from what
    // is queued.
    Jobs jobs({}, {candidate("A").path});
    auto notNeeded = jobs.kind->preparation(pickOf("A"));
    auto needed = jobs.kind->preparation(pickOf("B"));
    ASSERT_TRUE(notNeeded);
    ASSERT_TRUE(needed);
    jobs.kind.reset();  // the worker may answer after the kind is gone
    EXPECT_FALSE(notNeeded());
    EXPECT_TRUE(needed());
    // One check for each call. Making the two preparations ran none, which keeps the folder check
    // off the thread that asks for them.
    EXPECT_EQ(*jobs.checks, 2);
}

// The kind's scan with a scripted search of the folder, run on a worker.
struct Scanned {
    WorkerPool workers{2, "auren-echotest"};
    // Declared after the pool it is built on, so it is destroyed before it.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    Jobs jobs;
    std::mutex mutex;
    // With two lists, the third search reads index min(2, 1) = 1, the last one again. At least one
    // list must be set before a scan, or at() throws. Tests replace the lists only between scans.
    std::vector<std::vector<Candidate>> answers;  // what each search finds, in turn; then the last again
    // Counted on the worker and read by the test, hence atomic. Setting it back to 0 starts the
    // answers from the first list again.
    std::atomic<int> searches = 0;
    std::vector<std::string> told;  // "refresh", "catch-up pass", "full pass"

    // Each scan takes a request of its own. The callbacks hold `this`, so the fixture has to
    // outlive any scan started with one.
    EchoCatchUpJobs::ScanRequest request() {
        EchoCatchUpJobs::ScanRequest request{.env = testsupport::testEnv()};
        request.main = main;
        request.root = "/sessions";
        request.now = [] { return start; };
        request.find = [this](const fs::path& root, Date now) {
            EXPECT_EQ(root, fs::path("/sessions"));
            EXPECT_EQ(now, start);
            std::lock_guard lock(mutex);
            const std::size_t turn = static_cast<std::size_t>(searches++);
            return answers.at(std::min(turn, answers.size() - 1));
        };
        // The refresh and both kinds of pass go into one list, so a test can check their order
        // against each other and not just that each happened.
        request.refresh = [this] { told.push_back("refresh"); };
        request.schedule = [this](bool catchUpOnly) { told.push_back(catchUpOnly ? "catch-up pass" : "full pass"); };
        return request;
    }
    bool settle() {
        return pumpUntil(*main, [&] { return !jobs.kind->scanning() && jobs.kind->scanned(); });
    }
    // Runs what is still posted while the members that the request's callbacks use are still
    // there.
    ~Scanned() { main->runUntilIdle(); }
};

TEST(EchoCatchUpJobs, AScanReplacesTheQueueLogsItsCountAndAsksForACatchUpPassThenAFullOne) {
    Scanned fixture;
    fixture.answers = {candidates({"B", "A"})};
    LogCapture capture;
    EchoCatchUpJobs::scan(fixture.jobs.kind, fixture.request());
    // The scan's last step needs the main executor, which nobody has pumped yet, so the scan is
    // still open here however fast the search was.
    EXPECT_TRUE(fixture.jobs.kind->scanning());
    EXPECT_TRUE(fixture.jobs.kind->finding());
    ASSERT_TRUE(fixture.settle());
    EXPECT_FALSE(fixture.jobs.kind->finding());
    EXPECT_EQ(fixture.jobs.kind->queue(), candidates({"B", "A"}));
    // The view is refreshed before any pass is asked for, and the pass limited to catch-up comes
    // before the full one.
    EXPECT_EQ(fixture.told, (std::vector<std::string>{"refresh", "catch-up pass", "full pass"}));
    EXPECT_EQ(capture.messages("meeting"), std::vector<std::string>{"Echo catch-up: 2 calls miss their echo analysis"});

    // A scan that finds nothing empties the queue and logs nothing.
    fixture.answers = {{}};
    fixture.searches = 0;
    EchoCatchUpJobs::scan(fixture.jobs.kind, fixture.request());
    // finding() covers rescans too, even with a queue already filled by the scan before.
    EXPECT_TRUE(fixture.jobs.kind->finding());  // during every scan
    ASSERT_TRUE(fixture.settle());
    EXPECT_TRUE(fixture.jobs.kind->queue().empty());
    // The capture spans both scans, so the one message is still that of the first.
    EXPECT_EQ(capture.messages("meeting").size(), 1u);
}

// The first call searches. The second and third only set the scanAgain flag, so they fold into a
// single further search, whose result is the one that stays in the queue.
TEST(EchoCatchUpJobs, ScansAskedForDuringOneGiveExactlyOneMoreAndOnlyTheLastAsksForAFullPass) {
    Scanned fixture;
    fixture.answers = {candidates({"A"}), candidates({"B", "A"})};
    EchoCatchUpJobs::scan(fixture.jobs.kind, fixture.request());
    EchoCatchUpJobs::scan(fixture.jobs.kind, fixture.request());
    EchoCatchUpJobs::scan(fixture.jobs.kind, fixture.request());
    EXPECT_TRUE(fixture.jobs.kind->scanAgain());
    // Two entries come from the first scan, which skips its full pass because another follows, and
    // three from the second. Draining the executor afterwards gives a wrongly started third search
    // the chance to show up in the count.
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return fixture.told.size() == 5; }));
    fixture.main->runUntilIdle();
    EXPECT_EQ(fixture.searches, 2);
    EXPECT_FALSE(fixture.jobs.kind->scanning());
    EXPECT_FALSE(fixture.jobs.kind->scanAgain());
    EXPECT_EQ(fixture.jobs.kind->queue(), candidates({"B", "A"}));
    EXPECT_EQ(fixture.told,
              (std::vector<std::string>{"refresh", "catch-up pass", "refresh", "catch-up pass", "full pass"}));
}

// A scan whose executor goes before the scan's last step ran (the worker
// pool ended it as the program ended, and the step waits in the queue): the
// queue drops the step and the scan with it; the scan keeps nothing that
// keeps the executor, which would keep the queue, the step and the scan for
// good.
TEST(EchoCatchUpJobs, AScanWhoseLastStepNeverRunsDoesNotKeepItsExecutor) {
    WorkerPool workers{1, "auren-echotest"};
    auto main = std::make_shared<ManualExecutor>(workers);
    // Watches the executor without keeping it alive, so it expires exactly when the last owner
    // lets go.
    const std::weak_ptr<ManualExecutor> executor = main;
    Jobs jobs;
    EchoCatchUpJobs::ScanRequest request{.env = testsupport::testEnv()};
    request.main = main;
    request.root = "/sessions";
    request.find = [](const fs::path&, Date) { return std::vector<Candidate>{}; };
    // Moved, not copied: a request left in this test would keep its own reference to the executor,
    // and the expiry check below would fail for that reason alone.
    EchoCatchUpJobs::scan(jobs.kind, std::move(request));
    main->runUntilIdle();  // the search goes to the worker
    workers.shutdown();    // which ends it, run or dropped
    // The step is posted whether the search ran or was dropped, so exactly one is waiting. Without
    // this check the test could pass with no step in the queue at all.
    ASSERT_EQ(main->pendingCount(), 1u);
    // Drops the test's own reference. If the executor lives on after this, the waiting step or the
    // scan is holding it.
    main.reset();
    EXPECT_TRUE(executor.expired());
    EXPECT_TRUE(jobs.kind->scanning());  // the scan never came back
}

// The kind in a coordinator whose scripted runner the test ends.
struct Coordinated {
    WorkerPool workers{2, "auren-echotest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>(main);
    RecordingEnvironment environment;
    Jobs jobs;
    // Declared last so that it goes first: it is built on the executor, the runner, the kind and
    // the environment above.
    std::shared_ptr<BackgroundJobCoordinator> coordinator;

    explicit Coordinated(std::vector<Candidate> queue, std::set<std::string> notNeeded = {})
        : jobs(std::move(queue), std::move(notNeeded)) {
        coordinator = BackgroundJobCoordinator::make(main, runner, {jobs.kind}, environment.functions());
    }
    // Ends the started job `index` with `code` and `errors`, as the real
    // runner does: on the main executor.
    void exit(std::size_t index, std::int32_t code, std::string errors) {
        // The completion is copied out of `started`, because ending one job may start another and
        // add to that list while the completion runs. The runner serves jobs of different result
        // types, so the result travels as std::any.
        main->post([completion = runner->started.at(index).completion, code, errors] {
            completion(CommandResult<std::any>{code, std::nullopt, errors, std::nullopt});
        });
        main->runUntilIdle();
    }
    // Schedules and waits for any preparation to answer.
    void schedule() {
        // The wait ends with a new start or with an idle coordinator. When each meeting is held
        // back the coordinator is idle at once, so a pass that starts nothing returns without
        // waiting. The wait's result is not checked here; callers look at `started`.
        const std::size_t before = runner->started.size();
        coordinator->schedule();
        pumpUntil(*main, [&] { return !coordinator->isRunning() || runner->started.size() > before; });
        main->runUntilIdle();
    }
    ~Coordinated() { main->runUntilIdle(); }
};

TEST(EchoCatchUpJobs, ThroughTheCoordinatorABusyMeetingWaitsLongerAfterEveryAttemptUpToHalfAnHour) {
    Coordinated fixture(candidates({"A"}));
    const std::string recording = "Error: This meeting is still recording. Stop it before analysing its echo.\n";
    fixture.schedule();
    ASSERT_EQ(fixture.runner->started.size(), 1u);
    EXPECT_EQ(fixture.runner->started[0].command, pickOf("A").command);
    EXPECT_EQ(fixture.environment.begun.at(0), std::make_pair(std::string("A"), std::string("Removing echo\u2026")));
    // One wait after each busy exit, matching retryDelay for attempts 1 to 7.
    for (const double wait : {60.0, 120.0, 240.0, 480.0, 960.0, 1800.0, 1800.0}) {
        const std::size_t runs = fixture.runner->started.size();
        fixture.exit(runs - 1, 1, recording);
        EXPECT_FALSE(fixture.coordinator->isRunning()) << wait;
        // The clock stands still between the exit and this step, so the delay counts from the end
        // of the run. For the first wait, a pass at 59 seconds must start nothing and one at 60
        // must start the job.
        fixture.environment.advance(wait - 1);
        fixture.schedule();
        EXPECT_EQ(fixture.runner->started.size(), runs) << wait;
        fixture.environment.advance(1);
        fixture.schedule();
        ASSERT_EQ(fixture.runner->started.size(), runs + 1) << wait;
    }
    EXPECT_TRUE(fixture.jobs.kind->problems().empty());
    EXPECT_EQ(fixture.jobs.kind->queue(), candidates({"A"}));
    // One check for the first run and one for each of the seven retries. The passes made a second
    // too early add none, so a delayed meeting's folder is not even looked at.
    EXPECT_EQ(*fixture.jobs.checks, 8);  // checked again before every run
}

TEST(EchoCatchUpJobs, ThroughTheCoordinatorAFailedMeetingIsNotPickedAgainUntilTheNextLaunch) {
    Coordinated fixture(candidates({"A"}));
    fixture.schedule();
    ASSERT_EQ(fixture.runner->started.size(), 1u);
    fixture.exit(0, 1, "Error: The microphone audio could not be read.\n");
    EXPECT_EQ(fixture.jobs.kind->problems(),
              (std::map<std::string, RunEnd>{{"A", RunEnd::failed("The microphone audio could not be read.")}}));
    fixture.jobs.kind->setQueue(candidates({"A"}));  // a later scan lists it again
    // An hour is past the longest retry delay of 1800 seconds, so a meeting that was merely
    // delayed would start again here. That it does not shows the failure itself holds it back.
    fixture.environment.advance(3600);
    fixture.schedule();
    EXPECT_EQ(fixture.runner->started.size(), 1u);

    // A new fixture stands for a new launch. Ended meetings are remembered in the kind's memory
    // alone, so a fresh kind picks A again.
    Coordinated nextLaunch(candidates({"A"}));
    nextLaunch.schedule();
    EXPECT_EQ(nextLaunch.runner->started.size(), 1u);
}

TEST(EchoCatchUpJobs, AMeetingThatNoLongerNeedsTheAnalysisStartsNoProcessAndLeavesTheQueue) {
    Coordinated fixture(candidates({"A", "B"}), {candidate("A").path});
    // Scheduled just once: B's start has to come from the pass the coordinator makes by itself
    // after dropping A. The wait looks for the start directly, since the fixture's own schedule()
    // may also stop waiting at an idle moment between the two.
    fixture.coordinator->schedule();
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return !fixture.runner->started.empty(); }));
    // A was checked and dropped, then B started in the next pass.
    ASSERT_EQ(fixture.runner->started.size(), 1u);
    EXPECT_EQ(fixture.runner->started[0].command, pickOf("B").command);
    // B stays queued while it runs; a meeting leaves the queue when it ends, not when it starts.
    EXPECT_EQ(fixture.jobs.kind->queue(), candidates({"B"}));
    EXPECT_EQ(fixture.jobs.kind->endedSessions(), std::set<std::string>{"A"});
    EXPECT_TRUE(fixture.jobs.kind->problems().empty());
    // A was taken before its check and must be given back exactly once, even though no process ran
    // for it.
    EXPECT_EQ(fixture.environment.releasesOf("A"), 1);
}

// The real tool through the real command runner, on meetings that the
// scripted check says need the analysis.
struct RealTool {
    SessionFolders folders;
    // Keeps the variables that point to the test's folders in force for as long as the fixture
    // lives.
    std::vector<std::unique_ptr<EnvironmentScope>> scopes;
    RecordingEnvironment environment;
    WorkerPool workers{2, "auren-echotest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<EchoCatchUpJobs> kind;
    std::shared_ptr<BackgroundJobCoordinator> coordinator;

    RealTool() {
        for (const auto& [name, value] : folders.environment()) {
            scopes.push_back(std::make_unique<EnvironmentScope>(name, value));
        }
        EchoCatchUpJobs::Setup setup{.env = testsupport::testEnv()};
        // Always yes, so that the real tool is started and its own exit decides what happens to
        // the meeting.
        setup.needsAnalysis = [](const fs::path&) { return true; };
        kind = std::make_shared<EchoCatchUpJobs>(std::move(setup));
        const auto launcher = MaintenanceLauncher::make(fs::path(AUREN_MURMEL_PATH), main,
                                                        WorkerPool::current().timer());
        const auto runner = std::make_shared<CommandRunner>(launcher, folders.path(), testsupport::testEnv());
        auto functions = environment.functions();
        // Replaces the recorded answer with the state of the lock file in the test's support
        // folder, so the coordinator goes by a real lock. The callback holds `this`, and the
        // coordinator that keeps it is declared last.
        functions.lockState = [this] {
            return DeepTranscriptionLock::state(folders.support() / "deep-transcription.lock", testsupport::testEnv());
        };
        coordinator = BackgroundJobCoordinator::make(main, runner, {kind}, functions);
    }
    // Schedules a pass and waits until the job it started has ended.
    bool run() {
        // Counted before scheduling, so only a release made by this pass ends the wait. False
        // means either that nothing started or that the job did not end within 120 seconds, a
        // limit wide enough for a real process.
        const std::size_t ends = environment.releases.size();
        coordinator->schedule();
        if (!coordinator->isRunning()) return false;
        return pumpUntil(*main, [&] { return environment.releases.size() > ends; }, std::chrono::seconds(120));
    }
    ~RealTool() { main->runUntilIdle(); }
};

TEST(EchoCatchUpJobs, TheRealToolOnAnInPersonMeetingEndsDoneAndTheMeetingLeavesTheQueue) {
    RealTool tool;
    const BuiltSession meeting = tool.folders.finished(MeetingRequest{.source = AudioSource::microphone, .seconds = 1});
    tool.kind->setQueue({Candidate{meeting.id, meeting.folder.string(), start}});
    LogCapture capture;
    ASSERT_TRUE(tool.run());
    EXPECT_TRUE(tool.kind->queue().empty());
    EXPECT_EQ(tool.kind->endedSessions(), std::set<std::string>{meeting.id});
    EXPECT_TRUE(tool.kind->problems().empty());
    ASSERT_EQ(tool.environment.releases.size(), 1u);
    // Stops the test here if the release carries no hold, since the next line reads through it.
    ASSERT_TRUE(tool.environment.releases[0].hold);
    EXPECT_EQ(tool.environment.releases[0].hold->command(), ReviewMaintenance::Command::echoAnalysis);
    const auto messages = capture.messages("meeting");
    // The zero in the message shows that the tool really ran and succeeded, which an empty queue
    // alone would not: a meeting with nothing to do leaves it as well. The line is searched for
    // because others may be logged around it.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
        return message == "Echo analysis of " + meeting.id + " ended with 0";
    })) << ::testing::PrintToString(messages);
}

TEST(EchoCatchUpJobs, TheRealToolOnAMeetingStillBeingWrittenIsTriedAgainAfterOneMinuteThenTwo) {
    RealTool tool;
    const BuiltSession meeting = tool.folders.finished(MeetingRequest{.seconds = 1});
    // Held to the end of the test, though nothing reads it: it is what keeps the meeting being
    // written, so that each run finds it busy.
    const auto writer = SessionFolders::childWriter(meeting.folder);
    tool.kind->setQueue({Candidate{meeting.id, meeting.folder.string(), start}});
    ASSERT_TRUE(tool.run());
    EXPECT_EQ(tool.environment.begun.size(), 1u);
    for (const double wait : {60.0, 120.0}) {
        // At 59 seconds, and at 119 the second time, the meeting is still delayed, so run()
        // returns false at once instead of waiting out its limit.
        tool.environment.advance(wait - 1);
        EXPECT_FALSE(tool.run()) << wait;  // nothing starts
        tool.environment.advance(1);
        ASSERT_TRUE(tool.run()) << wait;
    }
    // The first run and the two retries; the early passes began nothing.
    EXPECT_EQ(tool.environment.begun.size(), 3u);
    EXPECT_EQ(tool.kind->queue(), (std::vector<Candidate>{Candidate{meeting.id, meeting.folder.string(), start}}));
    EXPECT_TRUE(tool.kind->problems().empty());
    // A busy exit must not mark the meeting as ended, or it would not be picked again before the
    // next launch.
    EXPECT_TRUE(tool.kind->endedSessions().empty());
}

}  // namespace EchoCatchUpJobsTests
}  // namespace auren
