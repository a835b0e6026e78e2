/*
 * Spawns real probe processes and checks how ChildWatcher turns their end into one exit status.
 * The completion runs as a job on a ManualExecutor, so Reports stays empty until a test pumps that
 * executor. Some tests pass their own reaper to count or refuse the reap attempts, and one moves a
 * ManualTimer by hand to check the retry delay. The watcher must stay in scope until the report
 * has come, because dropping it silences the completion.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "AurenMeeting/Live/Launch/ChildWatcher.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "LaunchTestSupport.hpp"

namespace auren {
namespace ChildWatcherTests {

using namespace testsupport;

struct Reports {
    std::vector<std::int32_t> statuses;
    // The callback keeps a pointer to this object, so a Reports has to outlive the watcher and
    // must not be moved; the tests declare it first for that reason.
    ChildWatcher::Completion completion() {
        return [this](std::int32_t status) { statuses.push_back(status); };
    }
};

TEST(ChildWatcher, ReportsEachExitStatusOnceOnTheMainExecutor) {
    for (const auto& c : exitCases()) {
        const auto main = std::make_shared<ManualExecutor>();
        Reports reports;
        const auto pid = ProcessSpawner::spawnDetached(launchProbe(), c.steps);
        const auto watcher = ChildWatcher::make({.pid = pid,
                                                 .retryInterval = ChildWatcher::defaultRetryInterval,
                                                 .completion = reports.completion(),
                                                 .main = main,
                                                 .timer = WorkerPool::current().timer()});
        // A zero means the probe ends by its own steps; the others need the signal to end.
        if (c.signal != 0) ::kill(pid, c.signal);
        ASSERT_TRUE(pumpUntil(*main, [&] { return !reports.statuses.empty(); }));
        // Runs jobs queued after the first report, so that a second one would show up in the
        // comparison below.
        main->runUntilIdle();
        EXPECT_EQ(reports.statuses, std::vector<std::int32_t>{c.expected}) << c.steps.front();
        // A child that ended keeps its /proc entry as a zombie until it is waited for, so a
        // missing entry shows the reap took place.
        EXPECT_FALSE(entryExists("/proc/" + std::to_string(pid))) << "not reaped";
    }
}

TEST(ChildWatcher, AChildThatEndedBeforeTheWatchIsReportedOnce) {
    const auto main = std::make_shared<ManualExecutor>();
    Reports reports;
    const auto pid = ProcessSpawner::spawnDetached(launchProbe(), {"exit:7"});
    // This has to wait without reaping, or the reaper below would find no status left to collect.
    ASSERT_TRUE(waitUntilEnded(pid));
    std::atomic<int> reaps{0};
    const auto watcher = ChildWatcher::make({
        .pid = pid,
        .reaper =
            [&](std::int32_t child) {
                ++reaps;
                return ProcessSpawner::reapIfExited(child);
            },
        .retryInterval = ChildWatcher::defaultRetryInterval,
        .completion = reports.completion(),
        .main = main,
        .timer = WorkerPool::current().timer(),
    });
    // The immediate reap is queued at once: the first job reports the child.
    ASSERT_TRUE(main->runOne());
    EXPECT_EQ(reports.statuses, std::vector<std::int32_t>{7});
    // Whatever the exit source still delivers finds the completion gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    main->runUntilIdle();
    EXPECT_EQ(reports.statuses, std::vector<std::int32_t>{7});
    // Once reaped, the pid may be given to another process, so a late exit event must not lead to
    // a second reap.
    EXPECT_EQ(reaps.load(), 1);
}

TEST(ChildWatcher, AnExitThatDoesNotReapYetIsRetriedOnTheInterval) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto timer = std::make_shared<ManualTimer>();
    Reports reports;
    std::atomic<int> refusals{0};
    // The awaited file never appears, so the probe stays alive until the SIGTERM below.
    const auto pid = ProcessSpawner::spawnDetached(launchProbe(), {"await:/nonexistent-never"});
    const auto watcher = ChildWatcher::make({
        .pid = pid,
        .reaper =
            [&](std::int32_t child) -> std::optional<std::int32_t> {
                // Calls one and two raise the count to 2 and give nothing; the third call goes on
                // to the real reap.
                if (refusals < 2) {
                    ++refusals;  // the immediate reap, then the exit event's first try
                    return std::nullopt;
                }
                return ProcessSpawner::reapIfExited(child);
            },
        .retryInterval = ChildWatcher::defaultRetryInterval,
        .completion = reports.completion(),
        .main = main,
        .timer = timer,
    });
    // Uses up the first refusal while the child is still alive, which leaves the second one for
    // the exit event.
    main->runUntilIdle();
    ::kill(pid, SIGTERM);
    // A pending timer entry means the exit event came and its reap was refused too.
    ASSERT_TRUE(pumpUntil(*main, [&] { return timer->pendingCount() == 1; }));
    EXPECT_TRUE(reports.statuses.empty());
    // The two steps pin the delay: nothing at 19 ms, the report at 19 + 1 = 20 ms.
    timer->advance(std::chrono::milliseconds(19));
    main->runUntilIdle();
    EXPECT_TRUE(reports.statuses.empty());
    timer->advance(std::chrono::milliseconds(1));
    main->runUntilIdle();
    // Death by a signal is reported as 128 plus its number: 128 + 15 for SIGTERM.
    EXPECT_EQ(reports.statuses, std::vector<std::int32_t>{143});
}

TEST(ChildWatcher, ADroppedWatcherReportsNothingAndLeavesTheChildUnreaped) {
    const auto main = std::make_shared<ManualExecutor>();
    Reports reports;
    const auto pid = ProcessSpawner::spawnDetached(launchProbe(), {"exit:0"});
    {
        // The executor is not run inside this block, so a reap job already queued is still waiting
        // when the watcher goes.
        const auto watcher = ChildWatcher::make({.pid = pid,
                                                 .retryInterval = ChildWatcher::defaultRetryInterval,
                                                 .completion = reports.completion(),
                                                 .main = main,
                                                 .timer = WorkerPool::current().timer()});
    }
    ASSERT_TRUE(waitUntilEnded(pid));
    main->runUntilIdle();
    EXPECT_TRUE(reports.statuses.empty());
    // The status can be collected once, so getting 0 here proves that nobody reaped the child
    // before.
    EXPECT_EQ(ProcessSpawner::reapIfExited(pid), 0);
}

}  // namespace ChildWatcherTests
}  // namespace auren
