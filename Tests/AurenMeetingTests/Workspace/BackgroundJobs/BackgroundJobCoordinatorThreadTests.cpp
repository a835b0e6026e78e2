/*
 * Runs two coordinators of fifty jobs each against real child processes and four worker threads,
 * then checks that each meeting was begun and released once whichever way its job went. MixedRun
 * builds a scripted kind whose command and preparation are chosen from the index in the meeting's
 * name, and SometimesFailingRunner turns one way in five into a start failure. The test schedules
 * both coordinators, pumps the shared main executor until both are over, drains it, and then
 * compares the counts that the kind and the environment recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "BackgroundJobTestSupport.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace BackgroundJobCoordinatorThreadTests {

using namespace testsupport;

// The command runner, except that a command whose first argument is "fail"
// cannot start.
class SometimesFailingRunner final : public BackgroundJobRunner {
public:
    explicit SometimesFailingRunner(std::shared_ptr<CommandRunner> runner) : runner_(std::move(runner)) {}

    std::shared_ptr<BackgroundJobHandle> startJob(const BackgroundJobCommand& command, Decode decode,
                                                  Completion completion) override {
        // The check comes before the callbacks are moved on, so a refused job throws straight to
        // the caller and neither its decoder nor its completion is called.
        if (!command.arguments.empty() && command.arguments.front() == "fail") {
            throw AurenError::io("The tool could not be started.");
        }
        return runner_->startJob(command, std::move(decode), std::move(completion));
    }

private:
    std::shared_ptr<CommandRunner> runner_;
};

// The five ways a job of the mix goes, by its index.
enum class Way { done, failed, terminated, cannotStart, nothingToDo };
// The ways rotate: index 0 is done, 3 cannot start, 4 has nothing to do and 5 is done again. Fifty
// meetings give ten of each, which the counts in the test rely on.
Way wayOf(int index) { return static_cast<Way>(index % 5); }

// One coordinator over one kind that offers `count` meetings named
// `prefix` and an index, whose jobs go every way in turn, every other one
// prepared on a worker first.
struct MixedRun {
    RecordingEnvironment environment;
    std::shared_ptr<ScriptedKind> kind;
    std::shared_ptr<BackgroundJobCoordinator> coordinator;
    std::vector<std::string> sessions;

    MixedRun(const std::string& prefix, int count, const std::shared_ptr<Executor>& main,
             const std::shared_ptr<BackgroundJobRunner>& runner) {
        for (int index = 0; index < count; ++index) sessions.push_back(prefix + std::to_string(index));
        kind = std::make_shared<ScriptedKind>(prefix, sessions);
        kind->dropEnded = true;
        kind->startFailure = BackgroundJobEnd::retryMeeting();
        kind->command = [prefix](const std::string& sessionID) {
            // The index is read back from the name, "B12" giving 12, so command and preparation
            // agree on a meeting's way without sharing any state.
            const int index = std::stoi(sessionID.substr(prefix.size()));
            std::vector<std::string> steps;
            switch (wayOf(index)) {
            case Way::done:
            case Way::nothingToDo:
                steps = {R"(out:{"value": 1})", "exit:0"};
                break;
            case Way::failed:
                steps = {"err:it failed", "exit:1"};
                break;
            case Way::terminated:
                // The probe exits by itself with 143, the status 128 + 15 of a SIGTERM, so the run
                // needs no real signal.
                steps = {"exit:143"};
                break;
            case Way::cannotStart:
                steps = {"fail"};
                break;
            }
            return BackgroundJobCommand{steps, "out", "err", 1 << 20};
        };
        kind->preparing = [prefix](const std::string& sessionID) -> BackgroundJobKind::Preparation {
            const int index = std::stoi(sessionID.substr(prefix.size()));
            // This comes before the parity check because index 9 is odd and would otherwise get no
            // preparation, leaving nothing to report that there is no work.
            if (wayOf(index) == Way::nothingToDo) return [] { return false; };
            if (index % 2 == 0) return [] { return true; };
            return {};
        };
        coordinator = BackgroundJobCoordinator::make(main, runner, {kind}, environment.functions());
    }

    // At least as many rather than exactly as many: a meeting released twice still ends the wait,
    // and the exact comparisons afterwards report it.
    bool over() const { return environment.releases.size() >= sessions.size() && !coordinator->isRunning(); }
};

TEST(BackgroundJobCoordinatorThreads, EveryJobOfAMixReleasesItsMeetingExactlyOnce) {
    TemporaryFolder folder;
    WorkerPool workers{4, "auren-jobtest"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto launcher = MaintenanceLauncher::make(launchProbe(), main, WorkerPool::current().timer());
    const auto runner =
        std::make_shared<SometimesFailingRunner>(
            std::make_shared<CommandRunner>(launcher, folder.path(), testsupport::testEnv()));
    // Two coordinators on one main executor, so that one's preparations run
    // on the workers while the other's children exit and are read back there.
    MixedRun first("A", 50, main, runner);
    MixedRun second("B", 50, main, runner);
    first.coordinator->schedule();
    second.coordinator->schedule();
    ASSERT_TRUE(pumpUntil(*main, [&] { return first.over() && second.over() && launcher->runningPIDs().empty(); },
                          std::chrono::minutes(2)));
    // Tasks still queued could release a meeting a second time, so they run before anything is
    // counted.
    main->runUntilIdle();

    for (const MixedRun* run : {&first, &second}) {
        EXPECT_EQ(run->environment.releases.size(), run->sessions.size());
        EXPECT_EQ(run->environment.begun.size(), run->sessions.size());
        for (const auto& sessionID : run->sessions) EXPECT_EQ(run->environment.releasesOf(sessionID), 1) << sessionID;
        EXPECT_EQ(run->kind->endsSeen.size(), 30u);  // done, failed, terminated
        EXPECT_EQ(run->kind->startFailures.size(), 10u);
        EXPECT_EQ(run->kind->nothingToDos.size(), 10u);
        EXPECT_EQ(run->kind->settledSessions.size(), run->sessions.size());
        for (const auto& end : run->kind->endsSeen) {
            // Both prefixes are one character long, so dropping the first character leaves the
            // index.
            const int index = std::stoi(end.sessionID.substr(1));
            const std::int32_t expected = wayOf(index) == Way::done ? 0 : wayOf(index) == Way::failed ? 1 : 143;
            EXPECT_EQ(end.code, expected) << end.sessionID;
            EXPECT_FALSE(end.preempted) << end.sessionID;
        }
    }
    EXPECT_TRUE(entryNames(folder.path()).empty());
}

}  // namespace BackgroundJobCoordinatorThreadTests
}  // namespace auren
