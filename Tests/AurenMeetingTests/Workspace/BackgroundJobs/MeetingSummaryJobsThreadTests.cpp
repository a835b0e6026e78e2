/*
 * Drives two MeetingSummaryJobs objects through five rounds of folder scans on a pool of three
 * threads, while tasks on a ManualExecutor alter their requests. The test thread pumps that
 * executor, so the scan callbacks can write the shared counters and picks without a lock. A round
 * starts both scans, posts request changes until both have ended, then drains the executor before
 * the next round begins.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/MeetingSummaryJobs.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingSummaryJobsThreadTests {

namespace fs = std::filesystem;
using namespace testsupport;
using Jobs = MeetingSummaryJobs;
using Request = MeetingSummarySchedule::Request;

// Two kinds scan the same real sessions folder with the default scanner on
// the worker pool, again and again, while the main executor keeps changing
// their requests and picking; every scan's end comes back to the main
// executor.
TEST(MeetingSummaryJobsThreads, ScansOnTheWorkerPoolRunBesideMainExecutorWork) {
    SessionFolders folders;
    std::vector<std::unique_ptr<EnvironmentScope>> scopes;
    for (const auto& [name, value] : folders.environment()) {
        scopes.push_back(std::make_unique<EnvironmentScope>(name, value));
    }
    fs::create_directories(folders.support());
    std::vector<std::string> ids;
    for (int index = 0; index < 3; ++index) {
        MeetingRequest made;
        made.transcript = helloTranscript(0.2, 1.4);
        ids.push_back(folders.finished(made).id);
    }

    WorkerPool workers{3, "auren-summarytsan"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    std::vector<std::shared_ptr<Jobs>> kinds;
    std::vector<int> scans(2, 0);
    std::vector<std::optional<BackgroundJobPick>> picks;
    BackgroundJobHolds holds;
    for (std::size_t index = 0; index < 2; ++index) {
        Jobs::Setup setup{.env = testsupport::testEnv()};
        setup.main = main;
        // Kind 0 starts with ids[0] as R0 and kind 1 with ids[1] as R1; ids[2] is left for the
        // changes made during the scans.
        setup.requests = {{ids[index], "R" + std::to_string(index)}};
        auto kind = std::make_shared<Jobs>(std::move(setup));
        kind->root = folders.sessions();
        kind->setLaunchReady(true);
        kind->conditions = [] { return Jobs::Conditions{true, true, false, {}}; };
        // The callback is stored in the object it uses, so capturing the shared_ptr would form a
        // cycle that is never freed. The raw pointer stays valid because `kinds` keeps the object
        // alive.
        Jobs* const raw = kind.get();
        kind->onScanned = [&scans, &picks, &holds, raw, index] {
            ++scans[index];
            picks.push_back(raw->next(holds));
        };
        kinds.push_back(std::move(kind));
    }

    constexpr int rounds = 5;
    int changes = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& kind : kinds) kind->lookForWork(holds);
        while (kinds[0]->scanning() || kinds[1]->scanning()) {
            // Main-executor work beside the scans.
            main->post([&] {
                // Both calls run in one task, so a scan's end on this executor cannot fall between
                // them. The first task sends X1 and X2, the next X3 and X4.
                for (const auto& kind : kinds) {
                    kind->setRequests({{ids[2], "X" + std::to_string(++changes)}});
                    kind->removeRequest(ids[2]);
                }
            });
            ASSERT_TRUE(pumpUntil(*main, [&] { return main->pendingCount() == 0; }));
        }
        main->runUntilIdle();
    }
    // Two kinds over five rounds must give 5 scans each and 10 picks.
    EXPECT_EQ(scans, (std::vector<int>{rounds, rounds}));
    EXPECT_EQ(picks.size(), static_cast<std::size_t>(2 * rounds));
    for (const auto& pick : picks) {
        ASSERT_TRUE(pick);
        EXPECT_EQ(pick->command.arguments.at(1), "summarize");
    }
}

}  // namespace MeetingSummaryJobsThreadTests
}  // namespace auren
