/*
 * Runs a DictationWatchdog on a hand-driven executor and a hand-driven timer, so that its
 * deadlines pass without real waiting. Starting the watchdog only queues a task; the executor must
 * run before that task sleeps, the timer must then move, and the executor must run again before
 * the action is called. The tests stop at different points of that path to check firing,
 * replacing, disarming and a sleep that fails.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenDictation/Controller/DictationWatchdog.hpp"

namespace auren {
namespace DictationWatchdogTests {

using namespace std::chrono_literals;

Task<void> throwingSleep(BootClock::duration) {
    throw std::runtime_error("the clock is gone");
    // Never reached, but it makes the function a coroutine, so the exception is thrown from the
    // coroutine's body and not by a plain function call.
    co_return;
}

struct WatchdogRig {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    // Built from the executor and the timer, so both have to be declared before it.
    DictationWatchdog watchdog{executor, 2.0, 1.0, DictationWatchdog::sleepOn(timer)};
    std::vector<std::string> fired;

    void advance(BootClock::duration step) {
        // Lets a newly started task reach its sleep first; the second run below then carries out
        // what the step woke.
        executor->runUntilIdle();
        timer->advance(step);
        executor->runUntilIdle();
    }
};

TEST(DictationWatchdog, LimitsThatAreNotFiniteAndPositiveBecomeTheDefaults) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double given;
        double startup;
        double finalization;
    };
    // Each value is given for both limits, so a rejected one shows the two separate defaults, 120
    // and 30. The 300 row shows that a limit above the defaults is kept.
    const std::vector<Case> cases{{0, 120, 30}, {-1, 120, 30}, {inf, 120, 30}, {-inf, 120, 30},
                                  {nan, 120, 30}, {0.5, 0.5, 0.5}, {300, 300, 300}};
    const auto executor = std::make_shared<ManualExecutor>();
    for (const auto& c : cases) {
        const DictationWatchdog watchdog(executor, c.given, c.given, DictationWatchdog::sleepOn(std::make_shared<ManualTimer>()));
        EXPECT_EQ(watchdog.startupTimeout(), c.startup) << c.given;
        EXPECT_EQ(watchdog.finalizationTimeout(), c.finalization) << c.given;
        EXPECT_FALSE(watchdog.task().has_value());
    }
}

TEST(DictationWatchdog, FiresOnceItsTimeHasPassedAndKeepsTheFinishedTask) {
    WatchdogRig rig;
    rig.watchdog.start(rig.watchdog.startupTimeout(), [&] { rig.fired.push_back("startup"); });
    // The startup limit is 2.0 s, so 1999 ms is one short of it and the next millisecond reaches
    // it.
    rig.advance(1999ms);
    EXPECT_TRUE(rig.fired.empty());
    rig.advance(1ms);
    EXPECT_EQ(rig.fired, std::vector<std::string>{"startup"});
    ASSERT_TRUE(rig.watchdog.task().has_value());
    EXPECT_TRUE(rig.watchdog.task()->isFinished());
    rig.advance(10s);
    EXPECT_EQ(rig.fired.size(), 1u);
}

TEST(DictationWatchdog, ArmingAgainReplacesThePendingTimer) {
    WatchdogRig rig;
    rig.watchdog.start(rig.watchdog.startupTimeout(), [&] { rig.fired.push_back("first"); });
    // Brings the first timer into its sleep, so that the second start has a waiting one to
    // replace.
    rig.executor->runUntilIdle();
    rig.watchdog.start(rig.watchdog.finalizationTimeout(), [&] { rig.fired.push_back("second"); });
    // Five seconds is past both the 2 s and the 1 s limit, so the first action would show up if it
    // were still armed.
    rig.advance(5s);
    EXPECT_EQ(rig.fired, std::vector<std::string>{"second"});
    EXPECT_EQ(rig.timer->pendingCount(), 0u);
}

TEST(DictationWatchdog, ADisarmedTimerNeverRunsItsAction) {
    WatchdogRig rig;
    rig.watchdog.start(1.0, [&] { rig.fired.push_back("armed"); });
    rig.advance(500ms);
    rig.watchdog.disarm();
    EXPECT_FALSE(rig.watchdog.task().has_value());
    rig.advance(5s);
    EXPECT_TRUE(rig.fired.empty());

    // Disarmed before its first step ran, and when its sleep had already
    // ended but the step after it had not run yet.
    rig.watchdog.start(1.0, [&] { rig.fired.push_back("unstarted"); });
    rig.watchdog.disarm();
    rig.advance(5s);
    rig.watchdog.start(1.0, [&] { rig.fired.push_back("woken"); });
    rig.executor->runUntilIdle();
    rig.timer->advance(1s);
    // The timer has moved but the executor has not run since, so the woken step is still waiting
    // when the disarm comes.
    rig.watchdog.disarm();
    rig.executor->runUntilIdle();
    EXPECT_TRUE(rig.fired.empty());
}

TEST(DictationWatchdog, ASleepThatThrowsAtOnceStillRunsTheAction) {
    const auto executor = std::make_shared<ManualExecutor>();
    // The failed sleep counts as the end of the wait: the action runs although no time has passed.
    DictationWatchdog watchdog(executor, 120, 30, [](BootClock::duration d) { return throwingSleep(d); });
    int fired = 0;
    watchdog.start(watchdog.startupTimeout(), [&] { ++fired; });
    executor->runUntilIdle();
    EXPECT_EQ(fired, 1);
}

}  // namespace DictationWatchdogTests
}  // namespace auren
