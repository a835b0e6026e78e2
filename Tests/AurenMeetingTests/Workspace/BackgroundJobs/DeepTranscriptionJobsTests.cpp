/*
 * Tests the kind that turns a queue of meetings into transcription commands and judges their ends.
 * The direct tests drive it through Jobs, which scripts the settings, folders and storage:
 * willLook may prune the queue and saves it, next picks an item, ended judges the exit and keeps a
 * report, and settled hands that report to onEnded. Coordinated puts the same kind behind a
 * coordinator with a scripted runner to check the order of those calls. The last test runs the
 * real tool with a real lock and defaults file.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/DeepTranscriptionJobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "BackgroundJobTestSupport.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DeepTranscriptionJobsTests {

namespace fs = std::filesystem;
using namespace testsupport;
using Item = DeepTranscriptionQueue::Item;
using Conditions = DeepTranscriptionJobs::Conditions;
using PassEnd = DeepTranscriptionSchedule::PassEnd;
using Power = DeepTranscriptionSchedule::Power;

// One fixed moment serves as both the items' date and the clock, so no result depends on when the
// tests run.
const Date start = dateFromUnixSeconds(1'800'000'000);

Item item(const std::string& sessionID, bool runNow = false) {
    return Item{sessionID, "/sessions/" + sessionID + ".auren", start, runNow};
}

DeepTranscriptionQueue queueOf(std::vector<Item> items, std::vector<Item> pending = {}) {
    DeepTranscriptionQueue queue(std::move(items));
    // Pending items are reservations: they are kept and can count as waiting, but next does not
    // pick them.
    queue.pending = std::move(pending);
    return queue;
}

// A kind over scripted conditions and folders, counting what it saves.
struct Jobs {
    // In order: the feature is on, the model is there, and the power source.
    Conditions conditions{true, true, Power::ac};
    std::set<std::string> missing;  // paths whose folder is gone
    std::vector<DeepTranscriptionQueue> saved;
    std::vector<DeepTranscriptionJobs::PassReport> told;
    std::shared_ptr<DeepTranscriptionJobs> kind;

    explicit Jobs(DeepTranscriptionQueue queue = {}) {
        DeepTranscriptionJobs::Setup setup;
        setup.queue = std::move(queue);
        // These callbacks capture this, so a Jobs must stay where it was built; copying or moving
        // it would leave the kind writing to the old object.
        setup.save = [this](const DeepTranscriptionQueue& queue) { saved.push_back(queue); };
        setup.conditions = [this] { return conditions; };
        setup.exists = [this](const std::string& path) { return !missing.contains(path); };
        kind = std::make_shared<DeepTranscriptionJobs>(std::move(setup));
        kind->onEnded = [this](const DeepTranscriptionJobs::PassReport& report) { told.push_back(report); };
    }
};

BackgroundJobHolds holdsAt(Date now) {
    BackgroundJobHolds holds;
    holds.now = now;
    return holds;
}

CommandResult<PostProcessingRecord> exited(std::int32_t code, std::string errors = "") {
    // A result with no decoded outcome and no last error line; the verdicts tested with it rest on
    // the status and the full error text.
    return CommandResult<PostProcessingRecord>{code, std::nullopt, errors, std::nullopt};
}

TEST(DeepTranscriptionJobs, ItNamesItselfAndSavesNothingWhenMade) {
    Jobs jobs(queueOf({item("A")}));
    EXPECT_EQ(jobs.kind->name(), "Deep transcription");
    EXPECT_EQ(jobs.kind->runningText(), "Final transcript in progress\u2026");
    EXPECT_EQ(jobs.kind->retryDelay(1), 60);
    EXPECT_EQ(jobs.kind->retryDelay(7), 60);
    EXPECT_FALSE(jobs.kind->reviewHold());
    EXPECT_EQ(jobs.kind->startFailed("A"), BackgroundJobEnd::retryAll());
    EXPECT_TRUE(jobs.saved.empty());
    EXPECT_EQ(jobs.kind->queue(), queueOf({item("A")}));
}

TEST(DeepTranscriptionJobs, AFolderCountsAsThereWhileAnythingIsAtItsPath) {
    TemporaryFolder folder;
    fs::create_directories(folder / "A.auren");
    // A check that follows links, such as fs::exists, would say false for this one and the meeting
    // would be dropped from the queue.
    fs::create_symlink(folder / "gone", folder / "B.auren");
    EXPECT_TRUE(DeepTranscriptionJobs::pathExists((folder / "A.auren").string()));
    EXPECT_TRUE(DeepTranscriptionJobs::pathExists((folder / "B.auren").string()));  // a dangling link too
    EXPECT_FALSE(DeepTranscriptionJobs::pathExists((folder / "C.auren").string()));

    DeepTranscriptionJobs::Setup setup;  // the default check
    // C comes first and is run-now, so picking A proves that the default check dropped C rather
    // than that the order passed it over.
    setup.queue = queueOf({Item{"C", (folder / "C.auren").string(), start, true},
                           Item{"A", (folder / "A.auren").string(), start, true}});
    setup.conditions = [] { return Conditions{true, true, Power::ac}; };
    DeepTranscriptionJobs kind(std::move(setup));
    const auto pick = kind.next(holdsAt(start));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->sessionID, "A");
    EXPECT_EQ(kind.queue(), queueOf({Item{"A", (folder / "A.auren").string(), start, true}}));
}

TEST(DeepTranscriptionJobs, EveryLookSavesTheQueueAndWithTheFeatureOffDropsAutomaticItemsButTheRunningOne) {
    // One item of each sort: A and C are automatic, B is run-now and D is a reservation. With the
    // feature off B and D stay, because the setting governs automatic work alone.
    const auto queue = queueOf({item("A"), item("B", true), item("C")}, {item("D", true)});
    const struct {
        const char* name;
        bool enabled;
        std::optional<std::string> running;
        DeepTranscriptionQueue expected;
    } cases[] = {
        {"on: unchanged, still saved", true, std::nullopt, queue},
        {"off, nothing running", false, std::nullopt, queueOf({item("B", true)}, {item("D", true)})},
        {"off, C running", false, "C", queueOf({item("B", true), item("C")}, {item("D", true)})},
    };
    for (const auto& c : cases) {
        Jobs jobs(queue);
        jobs.conditions.enabled = c.enabled;
        // Without the exception for the running meeting its item would be gone before the pass
        // ended, and the report would come without it.
        jobs.kind->willLook(c.running);
        EXPECT_EQ(jobs.kind->queue(), c.expected) << c.name;
        EXPECT_EQ(jobs.saved, std::vector<DeepTranscriptionQueue>{c.expected}) << c.name;
    }
}

TEST(DeepTranscriptionJobs, RunNowItemsRunFirstWithForceWhateverThePowerAndAutomaticOnesWaitOnBattery) {
    // An unknown power source is treated like mains, so a machine that cannot tell still works
    // through its queue; a known battery holds automatic items back.
    const struct {
        const char* name;
        DeepTranscriptionQueue queue;
        Conditions conditions;
        std::optional<std::string> picked;
    } cases[] = {
        {"automatic on battery", queueOf({item("A"), item("B")}), {true, true, Power::battery}, std::nullopt},
        {"run-now on battery", queueOf({item("A"), item("B", true)}), {true, true, Power::battery}, "B"},
        {"run-now with the feature off", queueOf({item("A"), item("B", true)}), {false, true, Power::ac}, "B"},
        {"automatic on unknown power", queueOf({item("A"), item("B")}), {true, true, Power::unknown}, "A"},
        {"automatic on mains", queueOf({item("A"), item("B")}), {true, true, Power::ac}, "A"},
        {"automatic with the feature off", queueOf({item("A")}), {false, true, Power::ac}, std::nullopt},
        {"run-now without the model", queueOf({item("B", true)}), {true, false, Power::ac}, std::nullopt},
        {"only a reservation", queueOf({}, {item("B", true)}), {true, true, Power::ac}, std::nullopt},
    };
    for (const auto& c : cases) {
        Jobs jobs(c.queue);
        jobs.conditions = c.conditions;
        const auto pick = jobs.kind->next(holdsAt(start));
        EXPECT_TRUE(jobs.saved.empty()) << c.name;  // nothing changed
        if (!c.picked) {
            EXPECT_EQ(pick, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(pick) << c.name;
        // B is the run-now item wherever it is picked, so its name decides the expected flag and
        // priority.
        const bool runNow = *c.picked == "B";
        const std::string path = "/sessions/" + *c.picked + ".auren";
        std::vector<std::string> arguments{"session", "deep-transcribe", path, "--json"};
        if (runNow) arguments.emplace_back("--force");
        EXPECT_EQ(*pick, (BackgroundJobPick{*c.picked, path,
                                            runNow ? BackgroundJobPriority::askedFor : BackgroundJobPriority::automatic,
                                            BackgroundJobCommand{arguments, "deep", "deep-err", 16 * 1024 * 1024}}))
            << c.name;
    }
}

TEST(DeepTranscriptionJobs, AQueuedMeetingWhoseFolderIsGoneIsDroppedAndTheNextOnePickedInTheSameCall) {
    Jobs jobs(queueOf({item("A"), item("B", true), item("C", true)}));
    // On battery the automatic A cannot be picked, so after B is dropped the call has to go on to
    // C.
    jobs.conditions.power = Power::battery;
    jobs.missing = {item("B").path};
    const auto pick = jobs.kind->next(holdsAt(start));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->sessionID, "C");
    EXPECT_EQ(pick->priority, BackgroundJobPriority::askedFor);
    const auto left = queueOf({item("A"), item("C", true)});
    EXPECT_EQ(jobs.kind->queue(), left);
    EXPECT_EQ(jobs.saved, std::vector<DeepTranscriptionQueue>{left});  // once

    // A call to next writes the queue when it changed it, unlike willLook, which saves at each
    // look.
    jobs.kind->next(holdsAt(start));  // nothing more to drop
    EXPECT_EQ(jobs.saved.size(), 1u);
}

TEST(DeepTranscriptionJobs, ADelayOrRetryTimeThatHasComeHoldsNothingBack) {
    const struct {
        const char* name;
        double delaySeconds;  // A's delay entry, from now
        std::optional<double> retrySeconds;
        bool picked;
        bool waiting;
    } cases[] = {
        {"delayed until now", 0, std::nullopt, true, true},
        {"delayed a second more", 1, std::nullopt, false, false},
        {"delayed until a second ago", -1, std::nullopt, true, true},
        {"the kind retries now", 0, 0.0, true, true},
        {"the kind retries in a second", 0, 1.0, true, false},
    };
    // Turns an offset such as -1 into a date a second before start, cast to the unit in which a
    // Date counts.
    const auto after = [](double seconds) {
        return start + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    };
    for (const auto& c : cases) {
        Jobs jobs(queueOf({item("A", true)}));
        auto holds = holdsAt(start);
        holds.delayedUntil = {{"A", after(c.delaySeconds)}};
        if (c.retrySeconds) holds.retryAfter = after(*c.retrySeconds);
        // askedForWaiting looks at the retry time and next does not: with a retry one second away
        // the item is still offered but does not count as waiting, so it would not hold back other
        // work.
        EXPECT_EQ(jobs.kind->askedForWaiting(holds), c.waiting) << c.name;
        EXPECT_EQ(jobs.kind->next(holds).has_value(), c.picked) << c.name;  // the coordinator checks the retry
    }
}

TEST(DeepTranscriptionJobs, ARunNowRequestIsWaitingWhileTheModelIsThereWhateverThePowerAndTheSetting) {
    // The in-use check applies to queued items and not to reservations: A reserved and in use
    // still waits, B queued and in use does not.
    const struct {
        const char* name;
        DeepTranscriptionQueue queue;
        Conditions conditions;
        std::set<std::string> inUse;
        bool waiting;
    } cases[] = {
        {"a reservation on battery, feature off", queueOf({}, {item("A", true)}), {false, true, Power::battery}, {},
         true},
        {"a reservation whose meeting is in use", queueOf({}, {item("A", true)}), {true, true, Power::ac}, {"A"},
         true},
        {"a reservation without the model", queueOf({}, {item("A", true)}), {true, false, Power::ac}, {}, false},
        {"a run-now item", queueOf({item("A"), item("B", true)}), {false, true, Power::battery}, {}, true},
        {"a run-now item in use", queueOf({item("A"), item("B", true)}), {true, true, Power::ac}, {"B"}, false},
        {"automatic items only", queueOf({item("A"), item("B")}), {true, true, Power::ac}, {}, false},
    };
    for (const auto& c : cases) {
        Jobs jobs(c.queue);
        jobs.conditions = c.conditions;
        auto holds = holdsAt(start);
        holds.inUse = c.inUse;
        EXPECT_EQ(jobs.kind->askedForWaiting(holds), c.waiting) << c.name;
    }
}

TEST(DeepTranscriptionJobs, AnExitIsJudgedByItsStatusAndErrorsAndOnlyADonePassLeavesTheQueue) {
    const std::string held = "Error: Another Murmel process is processing this session.\n";
    // Both messages come with status 1, so the text decides: a held session puts back one meeting,
    // a busy job lock the whole kind.
    const std::string busy = std::string("Error: ") + DeepTranscriptionLock::busyMessage + "\n";
    // The same input can lead to different ends. With status 1 the held text means a retry, but
    // with 139, which is 128 + 11 for SIGSEGV, the pass is done. Status 143 keeps the item in the
    // preempted row and finishes in the cancelled one.
    const struct {
        const char* name;
        std::int32_t code;
        std::string errors;
        bool preempted;
        bool removedFirst;  // the app took the meeting out of the queue before the end
        BackgroundJobEnd end;
        PassEnd passEnd;
        bool kept;
    } cases[] = {
        {"done", 0, "", false, false, BackgroundJobEnd::finished(), PassEnd::done(), false},
        {"partly done", 3, "", false, false, BackgroundJobEnd::finished(), PassEnd::done(), false},
        {"session held elsewhere", 1, held, false, false, BackgroundJobEnd::retryMeeting(), PassEnd::retryLater(false),
         true},
        {"no saved audio", 1, "Error: This session has no saved audio.\n", false, false,
         BackgroundJobEnd::finished(), PassEnd::done(), false},
        {"job lock busy", 1, busy, false, false, BackgroundJobEnd::retryAll(), PassEnd::retryLater(true), true},
        {"stopped for a meeting", 143, "", true, false, BackgroundJobEnd::stopped(), PassEnd::keepPreempted(), true},
        {"cancelled by the user", 143, "", false, true, BackgroundJobEnd::finished(), PassEnd::done(), false},
        {"a crash", 139, held, false, false, BackgroundJobEnd::finished(), PassEnd::done(), false},
    };
    for (const auto& c : cases) {
        // B is both queued and reserved, and A stands by to show that other entries are left
        // alone.
        const auto queue = queueOf({item("A"), item("B", true)}, {item("B", true)});
        Jobs jobs(queue);
        if (c.removedFirst) {
            auto removed = queue;
            removed.remove("B");
            jobs.kind->setQueue(removed);
        }
        // Both are read after setQueue, so a save made by that call is not counted against ended.
        const auto before = jobs.kind->queue();
        const auto saves = jobs.saved.size();
        EXPECT_EQ(jobs.kind->ended("B", exited(c.code, c.errors), c.preempted), c.end) << c.name;
        // The expected queue comes from the queue's own remove, so this checks that ended removes
        // B in the same way.
        auto expected = before;
        if (!c.kept) expected.remove("B");
        EXPECT_EQ(jobs.kind->queue(), expected) << c.name;
        // A pass that leaves the queue saves once, even when the item was already gone; a kept one
        // saves nothing.
        EXPECT_EQ(jobs.saved.size(), saves + (c.kept ? 0 : 1)) << c.name;
        if (!c.kept) EXPECT_EQ(jobs.saved.back(), expected) << c.name;

        ASSERT_EQ(jobs.kind->reports().size(), 1u) << c.name;
        const auto& report = jobs.kind->reports().at("B");
        EXPECT_EQ(report.sessionID, "B") << c.name;
        // The report holds the item as it was before ended removed it, and none if it had left the
        // queue earlier.
        EXPECT_EQ(report.item, c.removedFirst ? std::nullopt : std::optional<Item>(item("B", true))) << c.name;
        EXPECT_EQ(report.end, c.passEnd) << c.name;
        EXPECT_EQ(report.result, exited(c.code, c.errors)) << c.name;
        EXPECT_TRUE(jobs.told.empty()) << c.name;  // until it settles
    }
}

TEST(DeepTranscriptionJobs, ASettledPassIsToldOnceWithItsLatestReport) {
    Jobs jobs(queueOf({item("A")}));
    // This end keeps A queued for a retry, so a second pass for the same meeting can end before
    // the first has settled.
    jobs.kind->ended("A", exited(1, "Error: Another Murmel process is processing this session.\n"), false);
    jobs.kind->ended("A", exited(0), false);  // replaces the first
    jobs.kind->settled("A");
    jobs.kind->settled("A");
    jobs.kind->settled("B");  // no report: nothing
    ASSERT_EQ(jobs.told.size(), 1u);
    EXPECT_EQ(jobs.told[0].result.code, 0);
    EXPECT_EQ(jobs.told[0].end, PassEnd::done());
    EXPECT_TRUE(jobs.kind->reports().empty());
}

// The kind in a coordinator whose scripted runner the test ends.
struct Coordinated {
    // Workers come first because main is built on them; members are destroyed in reverse, so the
    // pool also goes last.
    WorkerPool workers{2, "auren-jobtest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>(main);
    RecordingEnvironment environment;
    Jobs jobs;
    std::shared_ptr<BackgroundJobCoordinator> coordinator;

    explicit Coordinated(DeepTranscriptionQueue queue) : jobs(std::move(queue)) {
        coordinator = BackgroundJobCoordinator::make(main, runner, {jobs.kind}, environment.functions());
    }
    // Queued tasks may still refer to the members, so they run here while all of those are alive.
    ~Coordinated() { main->runUntilIdle(); }
};

TEST(DeepTranscriptionJobs, ThroughTheCoordinatorAPassIsToldOnceAfterTheNextPassStarted) {
    Coordinated fixture(queueOf({item("A"), item("B")}));
    std::vector<std::size_t> startedWhenTold;
    // Replaces the callback Jobs installed, so it has to fill told itself.
    fixture.jobs.kind->onEnded = [&](const DeepTranscriptionJobs::PassReport& report) {
        fixture.jobs.told.push_back(report);
        // Counting the starts at this moment fixes the order: 2 means B was running already, 1
        // would mean A was told first.
        startedWhenTold.push_back(fixture.runner->started.size());
    };
    fixture.coordinator->schedule();
    ASSERT_EQ(fixture.runner->started.size(), 1u);
    EXPECT_EQ(fixture.environment.begun.at(0), std::make_pair(std::string("A"), std::string("Final transcript in progress\u2026")));
    fixture.runner->exit(0, 0);
    fixture.main->runUntilIdle();
    ASSERT_EQ(fixture.runner->started.size(), 2u);
    EXPECT_EQ(startedWhenTold, std::vector<std::size_t>{2});  // B started before A was told
    EXPECT_EQ(fixture.runner->started[1].command.arguments.at(2), item("B").path);
    ASSERT_EQ(fixture.jobs.told.size(), 1u);
    EXPECT_EQ(fixture.jobs.told[0].sessionID, "A");
    EXPECT_EQ(fixture.jobs.kind->queue(), queueOf({item("B")}));
}

TEST(DeepTranscriptionJobs, ACommandThatCannotStartKeepsItsItemAndHoldsTheKindForAMinute) {
    Coordinated fixture(queueOf({item("A", true)}));
    // "session" is the first argument of the commands this kind builds, so its start fails; "none"
    // later matches no argument.
    fixture.runner->failing = "session";
    fixture.coordinator->schedule();
    EXPECT_TRUE(fixture.runner->started.empty());
    EXPECT_FALSE(fixture.coordinator->isRunning());
    EXPECT_TRUE(fixture.jobs.told.empty());
    // A failed start is no pass end: ended is not called, so there is no report to tell.
    EXPECT_TRUE(fixture.jobs.kind->reports().empty());
    EXPECT_EQ(fixture.jobs.kind->queue(), queueOf({item("A", true)}));

    fixture.runner->failing = "none";
    // retryAll holds the kind for retryDelay, 60 seconds: at 59 nothing starts, and one second
    // more is enough.
    fixture.environment.advance(59);
    fixture.coordinator->schedule();
    EXPECT_TRUE(fixture.runner->started.empty());
    fixture.environment.advance(1);
    fixture.coordinator->schedule();
    EXPECT_EQ(fixture.runner->started.size(), 1u);
}

// The real tool on a recorded meeting, without the Whisper model, through
// the real command runner, the queue saved in a real defaults file.
TEST(DeepTranscriptionJobs, TheToolsRefusalTakesTheMeetingOffTheQueueAndIsToldAfterTheNextPass) {
    SessionFolders folders;
    const BuiltSession meeting = folders.finished(MeetingRequest{.source = AudioSource::microphone, .seconds = 1});
    std::vector<std::unique_ptr<EnvironmentScope>> scopes;
    // The scopes are collected so that they stay in force until the test ends; the tool is to work
    // in the test's own folders.
    for (const auto& [name, value] : folders.environment()) scopes.push_back(std::make_unique<EnvironmentScope>(name, value));
    // Nothing here puts a model into this folder, which is what makes the tool refuse.
    scopes.push_back(std::make_unique<EnvironmentScope>("AUREN_WHISPER_MODELS_DIR", (folders.path() / "Models").string()));

    // The save callback keeps a reference to this, so it is declared before the kind that uses it.
    const UserDefaults defaults(folders.path() / "Preferences", testsupport::testEnv());
    DeepTranscriptionJobs::Setup setup;
    const Item queued{meeting.id, meeting.folder.string(), start, false};
    const Item reserved{"R", meeting.folder.string(), start, true};  // waits for its language check
    setup.queue = queueOf({queued}, {reserved});
    // ASSERT_TRUE returns from the enclosing function without a value, which compiles here because
    // the callback returns void.
    setup.save = [&defaults](const DeepTranscriptionQueue& queue) { ASSERT_TRUE(queue.store(defaults)); };
    // Says the model is there although the tool will find none; otherwise next would pick nothing
    // and the tool would not run.
    setup.conditions = [] { return Conditions{true, true, Power::ac}; };
    const auto kind = std::make_shared<DeepTranscriptionJobs>(std::move(setup));
    std::vector<DeepTranscriptionJobs::PassReport> told;
    RecordingEnvironment environment;
    std::vector<std::size_t> lockReadsWhenTold;
    kind->onEnded = [&](const DeepTranscriptionJobs::PassReport& report) {
        told.push_back(report);
        lockReadsWhenTold.push_back(static_cast<std::size_t>(
            std::count(environment.calls.begin(), environment.calls.end(), "lockState")));
    };

    WorkerPool workers{2, "auren-jobtest"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto launcher = MaintenanceLauncher::make(fs::path(AUREN_MURMEL_PATH), main, WorkerPool::current().timer());
    const auto runner = std::make_shared<CommandRunner>(launcher, folders.path(), testsupport::testEnv());
    auto functions = environment.functions();
    // Replaces the environment's lock check with a read of the real lock file, but still notes the
    // call so that onEnded can count it.
    functions.lockState = [&] {
        environment.calls.push_back("lockState");
        return DeepTranscriptionLock::state(folders.support() / "deep-transcription.lock", testsupport::testEnv());
    };
    const auto coordinator = BackgroundJobCoordinator::make(main, runner, {kind}, functions);

    coordinator->schedule();
    ASSERT_TRUE(coordinator->isRunning());
    ASSERT_TRUE(pumpUntil(*main, [&] { return !told.empty(); }, std::chrono::seconds(120)));
    ASSERT_EQ(told.size(), 1u);
    const auto& report = told[0];
    EXPECT_EQ(report.sessionID, meeting.id);
    EXPECT_EQ(report.item, queued);
    // The refusal has status 1 but matches neither retry message, so the pass counts as done and
    // is not tried again.
    EXPECT_EQ(report.end, PassEnd::done());
    EXPECT_EQ(report.result.code, 1) << report.result.errors;
    EXPECT_EQ(report.result.outcome, std::nullopt);
    EXPECT_EQ(report.result.lastErrorLine, std::string(DeepTranscriptionModel::missingModelMessage))
        << report.result.errors;
    EXPECT_FALSE(coordinator->isRunning());
    // The pass after the end read the job lock (nothing left to start: the
    // reservation waits) before the report went out.
    EXPECT_EQ(lockReadsWhenTold, std::vector<std::size_t>{2});

    const auto left = queueOf({}, {reserved});
    EXPECT_EQ(kind->queue(), left);
    EXPECT_EQ(DeepTranscriptionQueue::decode(defaults.string(DeepTranscriptionQueue::defaultsKey)), kind->queue());
}

}  // namespace DeepTranscriptionJobsTests
}  // namespace auren
