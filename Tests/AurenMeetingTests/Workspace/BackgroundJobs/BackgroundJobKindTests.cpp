/*
 * Starts real probe processes through a kind and CommandRunner and checks what the kind gets back:
 * exit status, decoded outcome, standard error and the preempted flag. JobFixture.start goes
 * through the untyped base class, whose completion carries a std::any that endOf hands to the
 * typed ended of MinimalKind. The completion arrives while the main executor is pumped, so a test
 * calls start, then finish, and then reads result or end. One test needs no process and checks the
 * defaults of the optional members.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobKindOf.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace BackgroundJobKindTests {

using namespace testsupport;

// What the probe's jobs print.
struct ProbeValue {
    std::int64_t value = 0;
    bool operator==(const ProbeValue&) const = default;
};
// Strict about the type: {"value": "7"} holds a string, so decoding fails and the result has no
// outcome.
void fromJSON(const JSONReader& reader, ProbeValue& out) { out.value = reader.required<std::int64_t>("value"); }

struct Ended {
    std::string sessionID;
    CommandResult<ProbeValue> result;
    bool preempted = false;
};

// A kind with only what every kind must have; its `ended` keeps what it was
// given and answers `finished` for a decoded outcome, else `retryMeeting`.
class MinimalKind final : public BackgroundJobKindOf<ProbeValue> {
public:
    std::vector<Ended> ends;

    std::string name() const override { return "Probe"; }
    std::string runningText() const override { return "Probing"; }
    // Offers no work, as these tests hand their commands to start directly instead of going
    // through a coordinator.
    std::optional<BackgroundJobPick> next(const BackgroundJobHolds&) override { return std::nullopt; }
    BackgroundJobEnd ended(const std::string& sessionID, const CommandResult<ProbeValue>& result,
                           bool preempted) override {
        ends.push_back({sessionID, result, preempted});
        // The exit status plays no part in this verdict: a job that printed a value and exited
        // with 3 is finished, one that printed nothing and exited with 1 is retried.
        return result.outcome ? BackgroundJobEnd::finished() : BackgroundJobEnd::retryMeeting();
    }
    double retryDelay(std::int64_t attempts) override { return 60.0 * static_cast<double>(attempts); }
};

constexpr std::int64_t oneMiB = 1'048'576;

BackgroundJobCommand probeCommand(std::vector<std::string> steps, std::int64_t maxOutputBytes = oneMiB) {
    return {std::move(steps), "out", "err", maxOutputBytes};
}

// A kind started through the command runner as the coordinator starts it,
// on the launch tests' probe program, with a main executor the test pumps.
struct JobFixture {
    TemporaryFolder folder;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<MaintenanceLauncher> launcher = MaintenanceLauncher::make(launchProbe(), main,
                                                                              WorkerPool::current().timer());
    // Members are initialised in the order they are declared, so folder, main and launcher must
    // stay above the runner that is built from them.
    CommandRunner runner{launcher, folder.path(), testsupport::testEnv()};
    std::shared_ptr<MinimalKind> kind = std::make_shared<MinimalKind>();

    int completions = 0;
    bool completedOffTheMainThread = false;
    std::optional<BackgroundJobEnd> end;

    std::shared_ptr<BackgroundJobHandle> start(const BackgroundJobCommand& command, bool preempted = false) {
        std::shared_ptr<BackgroundJobKind> untyped = kind;
        BackgroundJobRunner& jobs = runner;
        const auto pumping = std::this_thread::get_id();
        // The callback holds a raw pointer to the fixture, so the fixture has to outlive the job;
        // the captured shared pointer keeps the kind alive.
        return untyped->start(jobs, command, [this, untyped, preempted, pumping](CommandResult<std::any> result) {
            ++completions;
            if (std::this_thread::get_id() != pumping) completedOffTheMainThread = true;
            // The meeting is S1 throughout, and this call is what fills kind->ends, which result
            // reads.
            end = untyped->endOf("S1", result, preempted);
        });
    }

    // Pumps the main executor until the job completed and its child is no
    // longer watched, then runs what is left.
    bool finish() {
        const bool done =
            pumpUntil(*main, [&] { return completions > 0 && launcher->runningPIDs().empty(); });
        main->runUntilIdle();
        return done;
    }

    // Throws std::out_of_range when no end was recorded, so call it after finish has returned
    // true.
    const CommandResult<ProbeValue>& result() const { return kind->ends.at(0).result; }
};

TEST(BackgroundJobKind, AKindWithOnlyItsRequiredMembersHasTheDefaults) {
    MinimalKind kind;
    const BackgroundJobPick pick{"S1", "/sessions/S1", BackgroundJobPriority::automatic, probeCommand({"exit:0"})};
    const BackgroundJobHolds holds{};
    kind.willLook(std::nullopt);
    kind.lookForWork(holds);
    kind.settled("S1");
    EXPECT_EQ(kind.reviewHold(), std::nullopt);
    EXPECT_FALSE(kind.finding());
    EXPECT_FALSE(kind.askedForFinding());
    EXPECT_FALSE(kind.askedForWaiting(holds));
    // An empty preparation converts to false, which means there is no step to run before the
    // command.
    EXPECT_FALSE(kind.preparation(pick));
    EXPECT_TRUE(kind.stillWanted(pick));
    EXPECT_EQ(kind.startFailed("S1"), BackgroundJobEnd::retryAll());
    EXPECT_EQ(kind.nothingToDo("S1"), BackgroundJobEnd::finished());
}

TEST(BackgroundJobKind, ACommandsExitReachesTheKindOnceOnTheMainExecutorWithItsTypedOutcome) {
    JobFixture fixture;
    // The returned handle is dropped at once, and the completion still comes: the job does not
    // depend on its caller keeping the handle.
    fixture.start(probeCommand({R"(out:{"value": 7})", "exit:3"}));
    EXPECT_EQ(fixture.completions, 0);  // only ever delivered through the main executor
    ASSERT_TRUE(fixture.finish());
    EXPECT_EQ(fixture.completions, 1);
    EXPECT_FALSE(fixture.completedOffTheMainThread);
    ASSERT_EQ(fixture.kind->ends.size(), 1u);
    EXPECT_EQ(fixture.kind->ends[0].sessionID, "S1");
    EXPECT_FALSE(fixture.kind->ends[0].preempted);
    EXPECT_EQ(fixture.result().code, 3);
    EXPECT_EQ(fixture.result().outcome, ProbeValue{7});
    EXPECT_EQ(fixture.end, BackgroundJobEnd::finished());  // the kind's own verdict
    EXPECT_TRUE(entryNames(fixture.folder.path()).empty());
}

TEST(BackgroundJobKind, OutputThatIsTooLargeOrNotTheOutcomeGivesNoneButKeepsTheStatus) {
    // The first case alone lowers the cap: its JSON text is twelve characters long, more than the
    // 8 bytes allowed, so it gives no outcome although it would decode.
    const struct {
        const char* name;
        std::vector<std::string> steps;
        std::int64_t cap;
        std::int32_t code;
    } cases[] = {
        {"over the cap", {R"(out:{"value": 7})", "exit:3"}, 8, 3},
        {"not JSON", {"out:seven", "exit:2"}, oneMiB, 2},
        {"another document", {R"(out:{"value": "7"})"}, oneMiB, 0},
        {"nothing printed", {"exit:1"}, oneMiB, 1},
    };
    for (const auto& c : cases) {
        JobFixture fixture;
        fixture.start(probeCommand(c.steps, c.cap));
        ASSERT_TRUE(fixture.finish()) << c.name;
        EXPECT_EQ(fixture.completions, 1) << c.name;
        EXPECT_EQ(fixture.result().code, c.code) << c.name;
        EXPECT_EQ(fixture.result().outcome, std::nullopt) << c.name;
        EXPECT_EQ(fixture.end, BackgroundJobEnd::retryMeeting()) << c.name;
        EXPECT_TRUE(entryNames(fixture.folder.path()).empty()) << c.name;
    }
}

TEST(BackgroundJobKind, TheKindGetsStandardErrorAndItsLastLine) {
    JobFixture fixture;
    fixture.start(probeCommand({"err:a", "err:b", R"(out:{"value": 1})"}));
    ASSERT_TRUE(fixture.finish());
    EXPECT_EQ(fixture.result().errors, "a\nb\n");
    EXPECT_EQ(fixture.result().lastErrorLine, "b");
    EXPECT_EQ(fixture.result().outcome, ProbeValue{1});
}

TEST(BackgroundJobKind, ACommandThatCannotStartThrowsAndLeavesNoFile) {
    JobFixture fixture;
    // No program is at this path, and the folder above it does not exist either, so the launch
    // itself fails.
    const auto launcher = MaintenanceLauncher::make(fixture.folder / "missing" / "murmel", fixture.main,
                                                    WorkerPool::current().timer());
    CommandRunner runner(launcher, fixture.folder.path(), testsupport::testEnv());
    BackgroundJobRunner& jobs = runner;
    int completions = 0;
    EXPECT_THROW(fixture.kind->start(jobs, probeCommand({"exit:0"}), [&](CommandResult<std::any>) { ++completions; }),
                 AurenError);
    // Running the queue shows that no completion was posted besides the exception.
    fixture.main->runUntilIdle();
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(entryNames(fixture.folder.path()).empty());  // no "auren-command-" file
}

TEST(BackgroundJobKind, TerminateStopsARunningCommandWithSIGTERMAndNothingOnceItEnded) {
    JobFixture fixture;
    const auto ready = fixture.folder / "ready";
    const auto handle = fixture.start(probeCommand({"touch:" + ready.string(), "wait"}), true);
    // The probe touches the file just before it waits, so the signal reaches a process that is
    // running its steps rather than one still starting.
    ASSERT_TRUE(waitForFile(ready));
    std::filesystem::remove(ready);
    EXPECT_TRUE(handle->terminate());
    ASSERT_TRUE(fixture.finish());
    EXPECT_EQ(fixture.completions, 1);
    // SIGTERM is 15, so a child killed by it is reported as 143.
    EXPECT_EQ(fixture.result().code, 128 + SIGTERM);
    // The flag comes from the true given to start, not from terminate.
    EXPECT_TRUE(fixture.kind->ends.at(0).preempted);
    EXPECT_FALSE(handle->terminate());  // reaped: no signal is sent
}

}  // namespace BackgroundJobKindTests
}  // namespace auren
