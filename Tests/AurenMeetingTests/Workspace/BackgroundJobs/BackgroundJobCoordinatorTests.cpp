/*
 * Drives a job coordinator through its passes and checks which one job starts, what holds others
 * back, how ends and failures are recorded, and how a busy meeting stops a job. Most tests share
 * one path: schedule() makes a pass over the kinds, the runner's exit() ends the command, and
 * pumping the main executor delivers that end, which releases the meeting and makes a further
 * pass. Time is the recording environment's own clock, so delays of 10, 60 or 300 seconds pass
 * only through advance(). The scripted kinds record what they were asked and told, and the
 * environment logs its calls in order. A second fixture swaps the scripted runner for real child
 * processes where signals and process exits matter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "BackgroundJobTestSupport.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace BackgroundJobCoordinatorTests {

using namespace testsupport;
using Priority = BackgroundJobPriority;

// A coordinator over scripted kinds and the scripted runner, on a main
// executor the test pumps, with preparations on a pool of its own.
struct Fixture {
    // Declared first because the main executor is built from it and, members being destroyed in
    // reverse, it must outlive that executor. The coordinator comes last for the same reason: it
    // is gone before the environment, kinds and runner it works with.
    WorkerPool workers{4, "auren-jobtest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>(main);
    RecordingEnvironment environment;
    std::vector<std::shared_ptr<ScriptedKind>> kinds;
    std::shared_ptr<BackgroundJobCoordinator> coordinator;

    // Without `jobs` the coordinator gets the scripted runner, which tests reach through `runner`.
    // A runner passed in replaces it there, while `runner` still exists but receives no starts.
    explicit Fixture(std::vector<std::shared_ptr<ScriptedKind>> made = {},
                     std::shared_ptr<BackgroundJobRunner> jobs = nullptr)
        : kinds(std::move(made)) {
        // The range constructor converts each typed pointer to the coordinator's own kind type.
        // Both lists name the same objects, so a test can change a kind's script after
        // construction and the next pass sees it.
        std::vector<BackgroundJobCoordinator::Kind> untyped(kinds.begin(), kinds.end());
        coordinator = BackgroundJobCoordinator::make(main, jobs ? std::move(jobs) : runner, std::move(untyped),
                                                     environment.functions());
    }
    // Work still posted to the main executor runs here, while the members it may touch are alive.
    // Left to the members' own destruction, it would find some of them gone.
    ~Fixture() { main->runUntilIdle(); }

    // The bounds-checked at() makes a wrong index throw, including the default index 0 in a
    // fixture built without kinds.
    ScriptedKind& kind(std::size_t index = 0) { return *kinds.at(index); }
};

// Makes a kind for the fixture's list. The strings in `offers` are meeting IDs in the order they
// can be picked, and the one priority applies to all of them.
std::shared_ptr<ScriptedKind> kind(std::string name, std::vector<std::string> offers,
                                   Priority priority = Priority::automatic) {
    return std::make_shared<ScriptedKind>(std::move(name), std::move(offers), priority);
}

// Pins the whole sequence of an empty pass: the clock is read first, the sessions in use are read
// on both sides of the lock state, and the change is told last. Comparing the full vector means an
// extra or reordered read fails as well.
TEST(BackgroundJobCoordinator, APassWithoutKindsOnlyReadsTheAppAndSaysItChanged) {
    Fixture fixture;
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.environment.calls,
              (std::vector<std::string>{"now", "meetingBusy", "sessionsInUse", "lockState", "sessionsInUse",
                                        "changed"}));
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_FALSE(fixture.coordinator->lock().held);
    EXPECT_TRUE(fixture.coordinator->kinds().empty());
}

TEST(BackgroundJobCoordinator, WhileAJobPreparesPassesOnlyLetTheKindsLook) {
    Fixture fixture({kind("Deep", {"S1"}), kind("Summary", {"S2"})});
    auto gate = std::make_shared<PreparationGate>();
    // A preparation has two stages: the outer function takes the meeting ID and returns the work,
    // and the work then runs on a worker, where the gate blocks it. The gate is captured by shared
    // pointer, so it lives as long as either stage does.
    fixture.kind(0).preparing = [gate](const std::string&) { return [gate] { return gate->waitForAnswer(); }; };
    fixture.coordinator->schedule();
    // The job counts as running from the pass that picked it, before its preparation has answered
    // and before a command exists. That is what keeps later passes from picking a second job.
    ASSERT_TRUE(fixture.coordinator->isRunning());
    EXPECT_EQ(fixture.coordinator->runningSession(fixture.kind(0)), "S1");
    EXPECT_EQ(fixture.coordinator->runningSession(fixture.kind(1)), std::nullopt);
    EXPECT_EQ(fixture.environment.begun, (std::vector<std::pair<std::string, std::string>>{{"S1", "Deep running"}}));

    for (const bool catchUpOnly : {false, true}) {
        // Both kinds' picks are summed, so the check below fails if either kind is asked. Deep
        // holds the one job slot, and asking for a pick that could not start would be pointless.
        const auto asked = fixture.kind(0).asked.size() + fixture.kind(1).asked.size();
        const auto searches = fixture.kind(1).searches.size();
        fixture.environment.calls.clear();
        fixture.coordinator->schedule(catchUpOnly);
        // Each kind is told only of its own running meeting: Deep hears S1, while Summary hears of
        // none although a job is in hand.
        EXPECT_EQ(fixture.kind(0).looks.back(), "S1") << catchUpOnly;
        EXPECT_EQ(fixture.kind(1).looks.back(), std::nullopt) << catchUpOnly;
        // A full pass adds one search to the kind and a catch-up pass adds none, even though both
        // let the kind look and both end by telling the change.
        EXPECT_EQ(fixture.kind(1).searches.size(), searches + (catchUpOnly ? 0 : 1)) << catchUpOnly;
        if (!catchUpOnly) EXPECT_EQ(fixture.kind(0).searches.back().running, "S1");
        EXPECT_EQ(fixture.kind(0).asked.size() + fixture.kind(1).asked.size(), asked) << catchUpOnly;
        EXPECT_EQ(fixture.environment.calls.back(), "changed") << catchUpOnly;
        // The lock matters only for starting something, so a pass with a job already in hand does
        // not read it.
        EXPECT_EQ(std::count(fixture.environment.calls.begin(), fixture.environment.calls.end(), "lockState"), 0);
    }
    EXPECT_TRUE(fixture.runner->started.empty());

    // Waits until the worker really stands at the gate, so the answer is given to a preparation
    // under way. Pumping then delivers that answer to the main executor, where the command starts.
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return gate->isWaiting(); }));
    gate->open(true);
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return !fixture.runner->started.empty(); }));
    EXPECT_EQ(fixture.runner->started.size(), 1u);
}

// Each row gives one pick per kind, in the kinds' order. Equal priorities go to the earlier kind,
// an asked-for pick beats an automatic one listed before it, and a catch-up pass ignores the rest:
// with S1 asked for and S2 catch-up, S2 starts. A held lock stops even an asked-for pick.
TEST(BackgroundJobCoordinator, TheLockTheKindsOrderAndCatchUpPassesDecideWhatStarts) {
    TemporaryFolder folder;
    const auto lockFile = folder / "deep-transcription.lock";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, Priority>> picks;  // one kind each
        bool lockHeld;
        bool catchUpOnly;
        std::optional<std::string> started;
    } cases[] = {
        {"an asked-for pick under a held lock", {{"S1", Priority::askedFor}}, true, false, std::nullopt},
        {"an asked-for pick under a free lock", {{"S1", Priority::askedFor}}, false, false, "S1"},
        {"two automatic picks", {{"S1", Priority::automatic}, {"S2", Priority::automatic}}, false, false, "S1"},
        {"a later asked-for pick", {{"S1", Priority::automatic}, {"S2", Priority::askedFor}}, false, false, "S2"},
        {"catch-up only, no catch-up pick",
         {{"S1", Priority::automatic}, {"S2", Priority::askedFor}}, false, true, std::nullopt},
        {"catch-up only with a catch-up pick",
         {{"S1", Priority::askedFor}, {"S2", Priority::catchUp}}, false, true, "S2"},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<ScriptedKind>> kinds;
        for (const auto& [sessionID, priority] : c.picks) kinds.push_back(kind("K" + sessionID, {sessionID}, priority));
        Fixture fixture(kinds);
        // Reads the state of a real lock file instead of a scripted one, so the held case depends
        // on another process actually holding it.
        fixture.environment.lock = [lockFile] { return DeepTranscriptionLock::state(lockFile, testsupport::testEnv()); };
        // Scoped to one turn of the loop. The first case holds the lock and the later ones expect
        // the same file to be free, so the holder must be gone before the next case begins.
        std::optional<LockHolderProcess> holder;
        if (c.lockHeld) holder.emplace(lockFile);
        fixture.coordinator->schedule(c.catchUpOnly);
        EXPECT_EQ(fixture.coordinator->lock().held, c.lockHeld) << c.name;
        if (c.started) {
            ASSERT_EQ(fixture.runner->started.size(), 1u) << c.name;
            EXPECT_EQ(fixture.environment.begun.at(0).first, *c.started) << c.name;
            EXPECT_TRUE(fixture.coordinator->isRunning()) << c.name;
        } else {
            EXPECT_TRUE(fixture.runner->started.empty()) << c.name;
            EXPECT_TRUE(fixture.environment.begun.empty()) << c.name;
            EXPECT_FALSE(fixture.coordinator->isRunning()) << c.name;
            EXPECT_EQ(fixture.environment.calls.back(), "changed") << c.name;
        }
    }
}

// Shows the ranking between searches and picks: a search for catch-up work holds back automatic
// picks, a search for asked-for work holds back catch-up picks, and neither holds back an
// asked-for pick. A busy meeting holds back even that.
TEST(BackgroundJobCoordinator, ABusyMeetingOrAKindStillSearchingHoldsBackWhatItMust) {
    const struct {
        const char* name;
        Priority priority;
        bool busy;
        bool otherFinding;         // another kind searches for catch-up work
        bool otherAskedForFinding; // another kind searches for asked-for work
        bool starts;
    } cases[] = {
        {"asked-for while a meeting is busy", Priority::askedFor, true, false, false, false},
        {"automatic while catch-up is searched for", Priority::automatic, false, true, false, false},
        {"catch-up while asked-for work is searched for", Priority::catchUp, false, false, true, false},
        {"asked-for while others search", Priority::askedFor, false, true, true, true},
    };
    for (const auto& c : cases) {
        // Other offers nothing, so only its two searching flags can influence the pass. Probe is
        // the one kind that could start a job.
        Fixture fixture({kind("Other", {}), kind("Probe", {"S1"}, c.priority)});
        fixture.environment.busy = c.busy;
        fixture.kind(0).isFinding = c.otherFinding;
        fixture.kind(0).isAskedForFinding = c.otherAskedForFinding;
        fixture.coordinator->schedule();
        EXPECT_EQ(fixture.runner->started.size(), c.starts ? 1u : 0u) << c.name;
        // Probe is asked for its pick even when a meeting is busy, and is told so. What changes is
        // whether the pick starts.
        EXPECT_TRUE(fixture.kind(1).asked.back().meetingBusy == c.busy) << c.name;
    }
}

// What only catch-up work holds back is told while the catch-up is searched
// for and while its job is in hand, and no longer once the pick starts or
// something else holds it.
TEST(BackgroundJobCoordinator, APickHeldBackOnlyByCatchUpWorkIsToldUntilItStarts) {
    Fixture fixture({kind("Deep", {"M"}), kind("Echo", {}, Priority::catchUp)});
    ScriptedKind& deep = fixture.kind(0);
    ScriptedKind& echo = fixture.kind(1);
    // Makes the kind stop offering a meeting once its job has ended. Without it Old would be
    // offered again after its exit, and as catch-up work it would go before M once more.
    echo.dropEnded = true;
    // At this point Echo has no pick, only a search under way. That alone is enough to keep M
    // waiting, and M is what heldBehindCatchUp() reports for Deep.
    echo.isFinding = true;
    fixture.coordinator->schedule();
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_EQ(fixture.coordinator->heldBehindCatchUp(deep), "M");
    EXPECT_EQ(fixture.coordinator->heldBehindCatchUp(echo), std::nullopt);

    // The search found an older meeting: its job goes first, in a pass of
    // catch-up work only and then in full passes while it runs.
    echo.isFinding = false;
    echo.offers = {"Old"};
    fixture.coordinator->schedule(true);
    ASSERT_EQ(fixture.coordinator->runningSession(echo), "Old");
    EXPECT_EQ(fixture.coordinator->heldBehindCatchUp(deep), "M");
    // M has to survive both sorts of pass: the catch-up pass that started Old did not consider
    // Deep's automatic pick, and this full pass finds the job slot taken.
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.coordinator->heldBehindCatchUp(deep), "M");

    // The first argument is the index into the runner's started jobs, the second the exit status.
    // The end reaches the coordinator only by pumping, and the pass it makes starts M without
    // another schedule().
    fixture.runner->exit(0, 0);
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return fixture.coordinator->runningSession(deep).has_value(); }));
    EXPECT_EQ(fixture.coordinator->runningSession(deep), "M");
    EXPECT_EQ(fixture.coordinator->heldBehindCatchUp(deep), std::nullopt);
}

// Echo's search would by itself make M a pick held behind catch-up work. Each turn adds exactly
// one further reason, a busy meeting or a search for asked-for work, and either one is enough for
// nothing to be reported.
TEST(BackgroundJobCoordinator, APickAlsoHeldByABusyMeetingOrAskedForWorkIsNotHeldOnlyByCatchUp) {
    for (const bool busy : {true, false}) {
        Fixture fixture({kind("Deep", {"M"}), kind("Echo", {}, Priority::catchUp), kind("Asked", {})});
        fixture.kind(1).isFinding = true;
        fixture.environment.busy = busy;
        fixture.kind(2).isAskedForFinding = !busy;
        fixture.coordinator->schedule();
        EXPECT_FALSE(fixture.coordinator->isRunning()) << busy;
        EXPECT_EQ(fixture.coordinator->heldBehindCatchUp(fixture.kind(0)), std::nullopt) << busy;
    }
}

TEST(BackgroundJobCoordinator, AnAskedForWaitingKindIsToldToEveryKindsPick) {
    Fixture fixture({kind("A", {}), kind("B", {})});
    // B is asked for but offers nothing to start. Both kinds' picks still hear that something
    // asked-for is waiting, B's own included.
    fixture.kind(1).askedFor = true;
    fixture.coordinator->schedule();
    EXPECT_TRUE(fixture.kind(0).asked.back().askedForWaiting);
    EXPECT_TRUE(fixture.kind(1).asked.back().askedForWaiting);
    EXPECT_FALSE(fixture.kind(0).searches.back().askedForWaiting);  // only the picks hear of it
}

TEST(BackgroundJobCoordinator, AKindHeldBackByRetryAllIsNotAskedUntilSixtySecondsHavePassed) {
    Fixture fixture({kind("Probe", {"S1"})});
    // The scripted end decides what the coordinator records. retryAll holds back the whole kind
    // and not just S1, and 60 seconds from the end at time 0 gives the at(60) checked below.
    fixture.kind().ends = {BackgroundJobEnd::retryAll()};
    fixture.coordinator->schedule();
    ASSERT_EQ(fixture.runner->started.size(), 1u);
    fixture.runner->exit(0, 1);
    fixture.main->runUntilIdle();
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_EQ(fixture.environment.releasesOf("S1"), 1);
    const auto asked = fixture.kind().asked.size();  // the pass after the end did not ask

    // Steps to one second before the limit and then onto it. At 59 the kind is searched but not
    // asked for a pick, and at exactly 60 the hold has passed, so the limit itself is no longer
    // part of the wait.
    fixture.environment.advance(59);
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.kind().asked.size(), asked);
    EXPECT_EQ(fixture.kind().searches.back().retryAfter, fixture.environment.at(60));

    fixture.environment.advance(1);
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.kind().asked.size(), asked + 1);
    EXPECT_EQ(fixture.kind().asked.back().retryAfter, std::nullopt);  // cleared by the pass
    EXPECT_EQ(fixture.runner->started.size(), 2u);
}

// The clock is not moved, so the second start can only come from clearRetry(). Clearing starts
// nothing by itself here; the pass after it does.
TEST(BackgroundJobCoordinator, ClearRetryLetsAHeldBackKindBeAskedAtOnce) {
    Fixture fixture({kind("Probe", {"S1"})});
    fixture.kind().ends = {BackgroundJobEnd::retryAll()};
    fixture.coordinator->schedule();
    fixture.runner->exit(0, 1);
    fixture.main->runUntilIdle();
    fixture.coordinator->clearRetry(fixture.kind());
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.runner->started.size(), 2u);
}

// Follows one meeting through six jobs. Failures give delays of 10, 20 and 30 seconds, so the
// second, ending at 10, lasts until 30. The 300-second wait from there ends at 330 without adding
// to the count, and the third failure then lasts until 360. Finishing drops the entry, and the
// next failure counts as 1 again.
TEST(BackgroundJobCoordinator, AMeetingsFailedAttemptsCountOnThroughWaitsAndPassedDelaysUntilItFinishes) {
    Fixture fixture({kind("Probe", {"S1"})});
    auto& kind = fixture.kind();
    auto& environment = fixture.environment;
    // Index of the next command in the runner's started list. It moves on only in endNext(), so
    // started.size() == job + 1 means exactly one job is in hand.
    std::size_t job = 0;
    // Runs S1's next job to `end`, which must have been picked by a pass.
    auto endNext = [&](BackgroundJobEnd end) {
        kind.ends = {end};
        ASSERT_EQ(fixture.runner->started.size(), job + 1);
        fixture.runner->exit(job++, 1);
        fixture.main->runUntilIdle();
    };
    // Makes a pass and then reads what the kind's latest search was told. The pass has an effect
    // of its own: once S1's delay is over, it also starts S1's next job, which the following
    // endNext() relies on.
    auto delayedUntil = [&]() -> std::optional<Date> {
        fixture.coordinator->schedule();
        const auto& holds = kind.searches.back();
        const auto entry = holds.delayedUntil.find("S1");
        if (entry == holds.delayedUntil.end()) return std::nullopt;
        return entry->second;
    };

    fixture.coordinator->schedule();
    endNext(BackgroundJobEnd::retryMeeting());
    EXPECT_EQ(kind.attempts, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(delayedUntil(), environment.at(10));  // retryDelay(1)
    EXPECT_EQ(fixture.runner->started.size(), 1u);  // not retried before its time

    environment.advance(10);
    EXPECT_EQ(delayedUntil(), std::nullopt);  // the passed delay is no longer listed...
    endNext(BackgroundJobEnd::retryMeeting());
    EXPECT_EQ(kind.attempts, (std::vector<std::int64_t>{1, 2}));  // ...but the count went on
    EXPECT_EQ(delayedUntil(), environment.at(10 + 20));

    environment.advance(20);
    fixture.coordinator->schedule();
    endNext(BackgroundJobEnd::wait(300));
    EXPECT_EQ(kind.attempts, (std::vector<std::int64_t>{1, 2}));  // a wait asks no back-off
    EXPECT_EQ(delayedUntil(), environment.at(30 + 300));

    environment.advance(300);
    fixture.coordinator->schedule();
    endNext(BackgroundJobEnd::retryMeeting());
    EXPECT_EQ(kind.attempts, (std::vector<std::int64_t>{1, 2, 3}));  // the wait kept 2
    EXPECT_EQ(delayedUntil(), environment.at(330 + 30));

    environment.advance(30);
    fixture.coordinator->schedule();
    endNext(BackgroundJobEnd::finished());
    endNext(BackgroundJobEnd::retryMeeting());  // the finished job's pass started it again
    EXPECT_EQ(kind.attempts, (std::vector<std::int64_t>{1, 2, 3, 1}));
    // One release per ended job: three failures, one wait, one finish and the failure after it.
    EXPECT_EQ(environment.releasesOf("S1"), 6);
}

// What the owner arms its wake-up for: the earliest delay of any kind or
// meeting still standing, none once every one has passed.
TEST(BackgroundJobCoordinator, TheNextRetryIsTheEarliestDelayStillStanding) {
    Fixture fixture({kind("Probe", {"S1", "S2"}), kind("Other", {"S3"})});
    auto& environment = fixture.environment;
    // With ended meetings no longer offered, a delay that runs out starts no new job. The passes
    // below then only remove old delays and cannot add fresh ones that would change the next
    // retry.
    fixture.kind(0).dropEnded = true;
    fixture.kind(1).dropEnded = true;
    fixture.kind(0).ends = {BackgroundJobEnd::wait(300), BackgroundJobEnd::retryMeeting()};
    fixture.kind(1).ends = {BackgroundJobEnd::retryAll()};
    EXPECT_EQ(fixture.coordinator->nextRetry(), std::nullopt);
    fixture.coordinator->schedule();
    // The three jobs run one after another, since each end makes the pass that starts the next.
    // The clock stands still meanwhile, so all three delays are counted from time 0.
    for (std::size_t job = 0; job < 3; ++job) {
        ASSERT_EQ(fixture.runner->started.size(), job + 1);
        fixture.runner->exit(job, 1);
        fixture.main->runUntilIdle();
    }
    // S1 waits 300 s, S2 10 s (retryDelay(1)), the other kind 60 s.
    EXPECT_EQ(fixture.coordinator->nextRetry(), environment.at(10));
    // The advances of 10, 50 and 240 seconds land exactly on the delays at 10, 60 and 300. Each is
    // followed by a pass before nextRetry() is read, and a delay due at that very moment no longer
    // counts.
    environment.advance(10);
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.coordinator->nextRetry(), environment.at(60));
    environment.advance(50);
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.coordinator->nextRetry(), environment.at(300));
    environment.advance(240);
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.coordinator->nextRetry(), std::nullopt);
}

// A wait can create a meeting's entry before any failure. That entry must start from zero
// attempts, so the first real failure after it is attempt 1 and gets the shortest back-off.
TEST(BackgroundJobCoordinator, AWaitForAMeetingWithoutAnEntryCountsNoAttempt) {
    Fixture fixture({kind("Probe", {"S1"})});
    fixture.kind().ends = {BackgroundJobEnd::wait(300), BackgroundJobEnd::retryMeeting()};
    fixture.coordinator->schedule();
    fixture.runner->exit(0, 1);
    fixture.main->runUntilIdle();
    EXPECT_EQ(fixture.kind().searches.back().delayedUntil.at("S1"), fixture.environment.at(300));
    fixture.environment.advance(300);
    fixture.coordinator->schedule();
    fixture.runner->exit(1, 1);
    fixture.main->runUntilIdle();
    EXPECT_EQ(fixture.kind().attempts, (std::vector<std::int64_t>{1}));
}

TEST(BackgroundJobCoordinator, AMeetingAlreadyInUseIsDelayedAndNeverReleased) {
    Fixture fixture({kind("Probe", {"S1"})});
    // The environment refuses the use of S1, so no job comes into being. The coordinator treats it
    // as a failed attempt with a back-off, but neither releases the meeting nor settles the kind,
    // because it did not take the meeting.
    fixture.environment.refused = {"S1"};
    fixture.coordinator->schedule();
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_TRUE(fixture.runner->started.empty());
    EXPECT_TRUE(fixture.environment.releases.empty());
    EXPECT_EQ(fixture.kind().attempts, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(fixture.environment.calls.back(), "changed");
    EXPECT_TRUE(fixture.kind().settledSessions.empty());

    fixture.environment.advance(10);
    fixture.coordinator->schedule();  // refused again: the back-off grows
    EXPECT_EQ(fixture.kind().attempts, (std::vector<std::int64_t>{1, 2}));

    // Both cancel() and clearDelay() drop the delay together with its count. Without moving the
    // clock, the next pass tries S1 again, is refused, and counts 1 and not 3.
    fixture.coordinator->cancel(fixture.kind(), "S1");  // nothing runs: the entry still goes
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.kind().attempts, (std::vector<std::int64_t>{1, 2, 1}));
    fixture.coordinator->clearDelay(fixture.kind(), "S1");
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.kind().attempts, (std::vector<std::int64_t>{1, 2, 1, 1}));
    EXPECT_TRUE(fixture.environment.releases.empty());
}

TEST(BackgroundJobCoordinator, AnEndIsRecordedReleasedAndPassedOnBeforeTheKindSettles) {
    Fixture fixture({kind("Probe", {"S1", "S2"})});
    fixture.kind().dropEnded = true;
    fixture.coordinator->schedule();
    fixture.runner->exit(0, 0);
    // Cleared between the exit and the pumping: exit() only queues the end, so what is recorded
    // from here on belongs to handling it.
    fixture.environment.calls.clear();
    fixture.main->runUntilIdle();
    // S1's end: released, changed, then the next pass chose S2 before S1
    // settled.
    ASSERT_EQ(fixture.kind().settledSessions, (std::vector<std::string>{"S1"}));
    EXPECT_EQ(fixture.coordinator->runningSession(fixture.kind()), "S2");
    const auto& calls = fixture.environment.calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "now");
    EXPECT_EQ(calls[1], "released");
    EXPECT_EQ(calls[2], "changed");
    // The use of S2 begins somewhere after the three calls checked above. S1 is therefore released
    // before the next meeting is taken, and two meetings are not held at once.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "beginUsing"), calls.end());
    EXPECT_EQ(fixture.kind().endsSeen.at(0).sessionID, "S1");
    EXPECT_FALSE(fixture.kind().endsSeen.at(0).preempted);
}

// The answer alone does not start a command. When it arrives, the coordinator checks again whether
// a meeting is busy and whether the kind still wants the job. A false answer is the one case that
// asks the kind for its nothing-to-do end; the other refusals stop the job without a record, and
// each refusal releases the meeting once.
TEST(BackgroundJobCoordinator, APreparationDecidesWhetherTheCommandStarts) {
    const struct {
        const char* name;
        bool answer;
        bool busyAfter;
        bool wanted;
        bool starts;
        bool nothingToDo;
    } cases[] = {
        {"nothing to do", false, false, true, false, true},
        {"ready", true, false, true, true, false},
        {"a meeting started meanwhile", true, true, true, false, false},
        {"no longer wanted", true, false, false, false, false},
    };
    for (const auto& c : cases) {
        Fixture fixture({kind("Probe", {"S1"})});
        fixture.kind().dropEnded = true;
        fixture.kind().nothing = BackgroundJobEnd::retryMeeting();
        fixture.kind().wanted = c.wanted;
        // Copies the answer into both stages, so the work that runs on a worker does not refer to
        // the loop's case.
        fixture.kind().preparing = [answer = c.answer](const std::string&) { return [answer] { return answer; }; };
        fixture.coordinator->schedule();
        // Set after the pass, so the job was picked while no meeting was busy and only the check
        // after the preparation can notice it.
        fixture.environment.busy = c.busyAfter;
        // Every case ends in one of two ways, a started command or a released meeting. Waiting for
        // either lets the same wait serve all rows.
        ASSERT_TRUE(pumpUntil(*fixture.main, [&] {
            return !fixture.runner->started.empty() || !fixture.environment.releases.empty();
        })) << c.name;
        EXPECT_EQ(fixture.runner->started.size(), c.starts ? 1u : 0u) << c.name;
        EXPECT_EQ(fixture.environment.releases.size(), c.starts ? 0u : 1u) << c.name;
        EXPECT_EQ(fixture.kind().nothingToDos.size(), c.nothingToDo ? 1u : 0u) << c.name;
        // nothingToDo's retryMeeting delays; `stopped` records nothing.
        EXPECT_EQ(fixture.kind().attempts.size(), c.nothingToDo ? 1u : 0u) << c.name;
    }
}

TEST(BackgroundJobCoordinator, APreparationThatThrowsEndsTheJobAsStoppedAndReleasesItsMeeting) {
    Fixture fixture({kind("Probe", {"S1"})});
    fixture.kind().preparing = [](const std::string&) {
        return []() -> bool { throw AurenError::io("The meeting could not be read."); };
    };
    fixture.coordinator->schedule();
    fixture.environment.busy = true;  // so that the pass after the end starts nothing
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return !fixture.environment.releases.empty(); }));
    // The release comes before the kind settles, so the wait above can return in the middle of the
    // end. Pumping until idle completes it before the settled meetings are read.
    fixture.main->runUntilIdle();
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_EQ(fixture.environment.releasesOf("S1"), 1);
    EXPECT_TRUE(fixture.runner->started.empty());
    EXPECT_TRUE(fixture.kind().nothingToDos.empty());
    EXPECT_TRUE(fixture.kind().attempts.empty());  // `stopped` records nothing
    EXPECT_EQ(fixture.kind().settledSessions, (std::vector<std::string>{"S1"}));
}

// A kind without a preparation starts its command inside schedule(), so the failed start, its end
// and the release are all done when that call returns, with no pumping. The kind's name is put in
// lower case for the message.
TEST(BackgroundJobCoordinator, ACommandThatCannotStartIsLoggedAndEndsAsTheKindSays) {
    Fixture fixture({kind("Deep Transcription", {"S1"})});
    fixture.kind().command = [](const std::string&) { return BackgroundJobCommand{{"fail"}, "out", "err", 1}; };
    LogCapture log;
    fixture.coordinator->schedule();
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_EQ(fixture.kind().startFailures, (std::vector<std::string>{"S1"}));
    EXPECT_EQ(fixture.environment.releasesOf("S1"), 1);
    const auto messages = log.messages("meeting");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot start deep transcription: The tool could not be started.");
    // The format is checked apart from the finished message, because the message alone would not
    // show which argument is marked private.
    EXPECT_EQ(log.lines().at(0).format, "Cannot start %{public}s: %{private}s");  // the error stays private
    EXPECT_EQ(log.lines().at(0).level, LogLevel::error);
    // The default end holds the whole kind back.
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.kind().searches.back().retryAfter, fixture.environment.at(60));
}

// The hold comes from the kind's hold command, exists while its job runs, and is handed back with
// the release. A meeting that merely waits to be picked has none, which is why S2 is asked about
// before and during its own job.
TEST(BackgroundJobCoordinator, OnlyTheRunningJobsMeetingHasItsReviewHold) {
    Fixture fixture({kind("Cleanup", {"S1"}), kind("Plain", {"S2"})});
    fixture.kind(0).holdCommand = ReviewMaintenance::Command::cleanUp;
    fixture.coordinator->schedule();
    const auto hold = fixture.coordinator->reviewHold("S1");
    ASSERT_TRUE(hold.has_value());
    EXPECT_EQ(hold->command(), ReviewMaintenance::Command::cleanUp);
    EXPECT_EQ(fixture.coordinator->reviewHold("S2"), std::nullopt);
    fixture.kind(0).dropEnded = true;
    fixture.runner->exit(0, 0);
    fixture.main->runUntilIdle();
    ASSERT_EQ(fixture.environment.releases.size(), 1u);
    EXPECT_EQ(fixture.environment.releases[0].hold, hold);  // the very hold lifted
    // The next job, of a kind without a hold command, holds nothing.
    EXPECT_EQ(fixture.coordinator->runningSession(fixture.kind(1)), "S2");
    EXPECT_EQ(fixture.coordinator->reviewHold("S2"), std::nullopt);
    fixture.runner->exit(1, 0);
    fixture.main->runUntilIdle();
    EXPECT_EQ(fixture.environment.releases.at(1).hold, std::nullopt);
}

TEST(BackgroundJobCoordinator, AHandleThatCannotBeStoppedLeavesTheJobUnmarked) {
    Fixture fixture({kind("Probe", {"S1"})});
    fixture.coordinator->schedule();
    // The scripted handle answers that there was nothing left to stop. The coordinator must then
    // neither log a stop nor mark the job, or an ordinary exit would look like one forced by the
    // meeting.
    fixture.runner->started.at(0).handle->answer = false;  // the process has already ended
    fixture.environment.busy = true;
    LogCapture log;
    fixture.coordinator->meetingStateChanged();
    EXPECT_TRUE(log.messages("meeting").empty());
    fixture.runner->exit(0, 0);
    fixture.main->runUntilIdle();
    EXPECT_FALSE(fixture.kind().endsSeen.at(0).preempted);
}

// A coordinator over kinds that run the probe program through the real
// command runner.
struct ChildFixture {
    // The folder is declared first, so it is removed only after the launcher and runner that use
    // it are gone.
    TemporaryFolder folder;
    WorkerPool workers{4, "auren-jobtest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<MaintenanceLauncher> launcher = MaintenanceLauncher::make(launchProbe(), main,
                                                                              WorkerPool::current().timer());
    std::shared_ptr<CommandRunner> runner =
        std::make_shared<CommandRunner>(launcher, folder.path(), testsupport::testEnv());
    RecordingEnvironment environment;
    std::shared_ptr<ScriptedKind> probe = std::make_shared<ScriptedKind>("Probe", std::vector<std::string>{"S1"});
    std::shared_ptr<BackgroundJobCoordinator> coordinator;
    std::filesystem::path ready = folder / "ready";

    ChildFixture() {
        probe->dropEnded = true;
        // The child touches the ready file and then waits, so it stays alive until a test signals
        // it. The path is copied into the function, which therefore does not depend on the
        // fixture.
        probe->command = [ready = ready](const std::string&) {
            return BackgroundJobCommand{{"touch:" + ready.string(), "wait"}, "out", "err", 1 << 20};
        };
        coordinator = BackgroundJobCoordinator::make(main, runner, {probe}, environment.functions());
    }
    // Kills what a failed or finished test left running, so no child outlives it. SIGKILL cannot
    // be ignored by the child, the launcher needs pumping to notice the exits, and the last drain
    // runs their completions while the members still exist.
    ~ChildFixture() {
        for (const auto pid : launcher->runningPIDs()) ::kill(pid, SIGKILL);
        pumpUntil(*main, [&] { return launcher->runningPIDs().empty(); });
        main->runUntilIdle();
    }

    // Starts S1's child and waits until it runs.
    bool startChild() {
        coordinator->schedule();
        return waitForFile(ready);
    }
    // Needs both halves: the kind has been told of the end, and the launcher counts no process any
    // more. Either can become true first.
    bool ended() {
        return pumpUntil(*main, [&] { return !probe->endsSeen.empty() && launcher->runningPIDs().empty(); });
    }
};

TEST(BackgroundJobCoordinator, AMeetingStopsTheRunningChildOnceAndItsKindHearsItWasPreempted) {
    ChildFixture fixture;
    ASSERT_TRUE(fixture.startChild());
    LogCapture log;
    fixture.coordinator->meetingStateChanged();  // no meeting busy: nothing
    EXPECT_EQ(fixture.launcher->runningPIDs().size(), 1u);
    fixture.environment.busy = true;
    // Taken just before the two notices, so a rise of exactly one shows that the second, for a job
    // already stopped, changes nothing.
    const int changes = fixture.environment.changes;
    fixture.coordinator->meetingStateChanged();
    fixture.coordinator->meetingStateChanged();  // already stopped: nothing more
    EXPECT_EQ(log.messages("meeting"), (std::vector<std::string>{"Probe of S1 stopped for a meeting"}));
    EXPECT_EQ(fixture.environment.changes, changes + 1);
    ASSERT_TRUE(fixture.ended());
    ASSERT_EQ(fixture.probe->endsSeen.size(), 1u);
    // A child ended by a signal is reported as 128 plus the signal number. SIGTERM is 15, hence
    // the 143 in the log line checked at the end.
    EXPECT_EQ(fixture.probe->endsSeen[0].code, 128 + SIGTERM);
    EXPECT_TRUE(fixture.probe->endsSeen[0].preempted);
    EXPECT_EQ(fixture.environment.releasesOf("S1"), 1);
    EXPECT_FALSE(fixture.coordinator->isRunning());
    const auto messages = log.messages("meeting");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Probe of S1 ended with 143"), messages.end());
}

TEST(BackgroundJobCoordinator, AMeetingThatStartsWhileAJobPreparesKillsNothingAndStopsTheJob) {
    ChildFixture fixture;
    auto gate = std::make_shared<PreparationGate>();
    fixture.probe->preparing = [gate](const std::string&) { return [gate] { return gate->waitForAnswer(); }; };
    fixture.coordinator->schedule();
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return gate->isWaiting(); }));
    fixture.environment.busy = true;
    LogCapture log;
    // There is no command to signal yet, so the notice logs nothing and the preparation runs on.
    // The busy meeting takes effect when the gate answers true: the job is dropped instead of
    // started, and S1 is released.
    fixture.coordinator->meetingStateChanged();
    EXPECT_TRUE(log.messages("meeting").empty());
    gate->open(true);
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return !fixture.environment.releases.empty(); }));
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_TRUE(fixture.probe->endsSeen.empty());  // `stopped`: no command ran
    EXPECT_TRUE(fixture.launcher->runningPIDs().empty());
    EXPECT_FALSE(entryExists(fixture.ready));
    EXPECT_TRUE(fixture.probe->attempts.empty());  // and nothing is recorded
}

TEST(BackgroundJobCoordinator, CancelStopsTheJobAndClearsItsPreemptedMark) {
    ChildFixture fixture;
    ASSERT_TRUE(fixture.startChild());
    fixture.environment.busy = true;
    fixture.coordinator->meetingStateChanged();
    // The child has already been told to stop for the meeting, but its end has not been handled
    // yet. Cancelling in between clears the mark, so the kind sees an end that was asked for and
    // does not take it for a preemption.
    fixture.coordinator->cancel(*fixture.probe, "S1");
    ASSERT_TRUE(fixture.ended());
    EXPECT_EQ(fixture.probe->endsSeen.at(0).code, 128 + SIGTERM);
    EXPECT_FALSE(fixture.probe->endsSeen.at(0).preempted);
}

TEST(BackgroundJobCoordinator, StopActsOnlyOnTheRunningKindAndMeeting) {
    ChildFixture fixture;
    ASSERT_TRUE(fixture.startChild());
    // A kind the coordinator was not given. With it, each stop() below matches the running job in
    // only one respect, first the kind and then the meeting, and neither may signal the child.
    ScriptedKind other("Other");
    fixture.coordinator->stop(*fixture.probe, "S2");
    fixture.coordinator->stop(other, "S1");
    fixture.coordinator->preempt(other, "for a reconciliation");
    fixture.main->runUntilIdle();
    EXPECT_EQ(fixture.launcher->runningPIDs().size(), 1u);
    EXPECT_TRUE(fixture.probe->endsSeen.empty());
    fixture.coordinator->stop(*fixture.probe, "S1");
    ASSERT_TRUE(fixture.ended());
    EXPECT_EQ(fixture.probe->endsSeen.at(0).code, 128 + SIGTERM);
    EXPECT_FALSE(fixture.probe->endsSeen.at(0).preempted);  // stopped by the app, not preempted
    EXPECT_EQ(fixture.environment.releasesOf("S1"), 1);
}

TEST(BackgroundJobCoordinator, ACoordinatorReleasedWhileItsChildRunsIgnoresTheExitAndThePreparation) {
    ChildFixture fixture;
    ASSERT_TRUE(fixture.startChild());
    // A second coordinator with a preparation still out on a worker.
    auto gate = std::make_shared<PreparationGate>();
    auto preparing = std::make_shared<ScriptedKind>("Preparing", std::vector<std::string>{"S2"});
    preparing->preparing = [gate](const std::string&) { return [gate] { return gate->waitForAnswer(); }; };
    RecordingEnvironment otherEnvironment;
    auto other = BackgroundJobCoordinator::make(fixture.main, fixture.runner, {preparing}, otherEnvironment.functions());
    other->schedule();
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return gate->isWaiting(); }));

    // Expiry right after the reset shows that the pending work, such as the running child's
    // completion, does not keep the coordinator alive. Holding it strongly there would let it act
    // on an end after its owner let go.
    const std::weak_ptr<BackgroundJobCoordinator> gone = fixture.coordinator;
    fixture.coordinator.reset();
    other.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(fixture.launcher->runningPIDs().size(), 1u);  // the child is not stopped by it
    // The exit and the answer are both made to arrive after their coordinators are gone. Neither
    // may reach a kind or release a meeting.
    for (const auto pid : fixture.launcher->runningPIDs()) ::kill(pid, SIGTERM);
    gate->open(true);
    // The child's files read back and removed: its completion has been posted.
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] {
        const auto names = entryNames(fixture.folder.path());
        return fixture.launcher->runningPIDs().empty() && names == std::vector<std::string>{"ready"};
    }));
    fixture.workers.shutdown();  // the preparation's answer has been posted too
    fixture.main->runUntilIdle();
    EXPECT_TRUE(fixture.probe->endsSeen.empty());
    EXPECT_TRUE(fixture.environment.releases.empty());
    EXPECT_TRUE(otherEnvironment.releases.empty());
    EXPECT_EQ(preparing->endsSeen.size(), 0u);
}

TEST(BackgroundJobCoordinator, HundredsOfMeetingsWhoseCommandCannotStartAreEachDelayedOnce) {
    TemporaryFolder folder;
    WorkerPool workers{2, "auren-jobtest"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    // The path names no program, so the real launcher fails at every start, unlike the scripted
    // refusal used elsewhere.
    const auto launcher = MaintenanceLauncher::make(folder / "missing" / "murmel", main, WorkerPool::current().timer());
    const auto runner = std::make_shared<CommandRunner>(launcher, folder.path(), testsupport::testEnv());
    std::vector<std::string> sessions;
    for (int index = 0; index < 300; ++index) sessions.push_back("S" + std::to_string(index));
    const auto candidates = std::make_shared<ScriptedKind>("Cleanup", sessions);
    // Delays only the meeting whose start failed. The default end would hold back the whole kind
    // after S0, and the other 299 would not be tried.
    candidates->startFailure = BackgroundJobEnd::retryMeeting();
    RecordingEnvironment environment;
    const auto coordinator = BackgroundJobCoordinator::make(main, runner, {candidates}, environment.functions());
    LogCapture log;
    coordinator->schedule();
    main->runUntilIdle();
    EXPECT_FALSE(coordinator->isRunning());
    EXPECT_EQ(candidates->startFailures, sessions);
    // The parentheses matter: they make 300 elements of value 1, one first attempt per meeting,
    // where braces would make a list of two numbers.
    EXPECT_EQ(candidates->attempts, std::vector<std::int64_t>(300, 1));
    EXPECT_EQ(environment.releases.size(), 300u);
    // The clock has not moved, so each of the 300 delays still stands. The search is told of all
    // of them and the pass starts nothing.
    coordinator->schedule();
    EXPECT_EQ(candidates->searches.back().delayedUntil.size(), 300u);
    EXPECT_EQ(candidates->startFailures.size(), 300u);  // all delayed: none tried again
    EXPECT_TRUE(entryNames(folder.path()).empty());
}

TEST(BackgroundJobCoordinator, AnyNumberOfStartsFailingInARowEndInOrderWithoutDeepeningTheStack) {
    // Each failed start ends its job, whose pass starts the next one: ten
    // thousand of them must not nest one call inside the other.
    constexpr int count = 10'000;
    std::vector<std::string> sessions;
    for (int index = 0; index < count; ++index) sessions.push_back("S" + std::to_string(index));
    Fixture fixture({kind("Cleanup", sessions)});
    auto& candidates = fixture.kind();
    candidates.command = [](const std::string&) { return BackgroundJobCommand{{"fail"}, "out", "err", 1}; };
    // Finishing leaves no delay behind, so only dropEnded takes a meeting out of the offers.
    // Without that the pass would pick the same meeting again and the one schedule() call would
    // not come to an end.
    candidates.startFailure = BackgroundJobEnd::finished();
    candidates.dropEnded = true;
    const LogCapture log;  // one error line each
    fixture.coordinator->schedule();
    // Nothing is pumped: all ten thousand starts, failures and passes take place within the single
    // schedule() call.
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_EQ(candidates.startFailures, sessions);
    EXPECT_EQ(fixture.environment.releases.size(), sessions.size());
    // Each settles after the passes its end made, so the last to fail
    // settles first, as when each end passes again within its own turn.
    ASSERT_EQ(candidates.settledSessions.size(), sessions.size());
    // With three meetings the starts would fail as S0, S1, S2 and settle as S2, S1, S0. A loop
    // that replaces nested calls has to keep that reversed order.
    EXPECT_EQ(candidates.settledSessions.front(), sessions.back());
    EXPECT_EQ(candidates.settledSessions.back(), sessions.front());
}

}  // namespace BackgroundJobCoordinatorTests
}  // namespace auren
