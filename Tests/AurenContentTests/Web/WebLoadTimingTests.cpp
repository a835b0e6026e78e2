/*
 * Checks the timing rules for loading a page: when attempts are made, how much time a deadline
 * leaves, and how a LoadClock tells time and sleeps. Time is fixed or moved by hand, so no test
 * really waits. The sleep test pumps a ManualExecutor to start the sleep, advances a ManualTimer,
 * and pumps again to see the result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {
namespace WebLoadTimingTests {

using namespace std::chrono_literals;
using Duration = WebLoadTiming::Duration;

TEST(WebLoadTimingAttemptSchedule, RisesFromSettleToTheEndOfTheWindow) {
    struct Case {
        Duration settle;
        Duration retryWindow;
        std::vector<Duration> expected;
    };
    // Attempts start at settle, repeat at that same interval and close with settle plus window: 2
    // s and 5 s give 2, 4, 6 and then 7. When a step falls on the end, as with 3 s and 3 s, it
    // appears once. A settle of zero gives no interval, so only start and end remain, and negative
    // values count as zero.
    const std::vector<Case> cases = {
        {1s, 6s, {1s, 2s, 3s, 4s, 5s, 6s, 7s}},
        {2s, 5s, {2s, 4s, 6s, 7s}},
        {3s, 3s, {3s, 6s}},
        {0s, 6s, {0s, 6s}},
        {0s, 0s, {0s}},
        {1500ms, 0s, {1500ms}},
        {-1s, 6s, {0s, 6s}},
        {2s, -5s, {2s}},
        {-1s, -1s, {0s}},
        {4s, 1s, {4s, 5s}},
    };
    for (const Case& c : cases) {
        const auto schedule = WebLoadTiming::attemptSchedule(c.settle, c.retryWindow);
        EXPECT_EQ(schedule, c.expected) << c.settle.count() << " " << c.retryWindow.count();
        ASSERT_FALSE(schedule.empty());
        // Strictly rising also rules out duplicates.
        for (std::size_t i = 1; i < schedule.size(); ++i) EXPECT_LT(schedule[i - 1], schedule[i]);
        EXPECT_EQ(schedule.back(), std::max(c.settle, 0ns) + std::max(c.retryWindow, 0ns));
    }
}

TEST(WebLoadTimingDeadline, LeavesNoLessThanZero) {
    const WebLoadTiming::Deadline deadline{BootClock::time_point(10s)};
    EXPECT_EQ(deadline.remaining(BootClock::time_point(4s)), 6s);
    EXPECT_EQ(deadline.remaining(BootClock::time_point(10s)), 0s);
    // Two seconds past the deadline gives zero, not minus two.
    EXPECT_EQ(deadline.remaining(BootClock::time_point(12s)), 0s);
}

// Takes the clock by value, so the coroutine has its own copy while it is suspended.
Task<bool> sleepsThrough(WebLoadTiming::LoadClock clock, Duration duration) {
    try {
        co_await clock.sleep(duration);
        co_return true;
    } catch (const CancellationError&) {
        co_return false;
    }
}

TEST(WebLoadTimingLoadClock, SleepsOnItsTimerAndEndsOnCancellation) {
    const auto timer = std::make_shared<ManualTimer>(BootClock::time_point(100s));
    const auto clock = WebLoadTiming::LoadClock::on(timer);
    EXPECT_EQ(clock.now(), BootClock::time_point(100s));
    const auto main = std::make_shared<ManualExecutor>();

    const auto sleeping = launch(main, sleepsThrough(clock, 2s));
    // The sleep must have begun before time moves, or its 2 s would be counted from a later start.
    main->runUntilIdle();
    timer->advance(1999ms);
    main->runUntilIdle();
    EXPECT_FALSE(sleeping.isFinished());
    timer->advance(1ms);
    main->runUntilIdle();
    EXPECT_TRUE(sleeping.get());

    const auto cancelled = launch(main, sleepsThrough(clock, 2s));
    main->runUntilIdle();
    cancelled.cancel();
    main->runUntilIdle();
    EXPECT_FALSE(cancelled.get());
    // A cancelled sleep must take its entry off the timer as well.
    EXPECT_EQ(timer->pendingCount(), 0u);
}

TEST(WebLoadTimingLoadClock, ContinuousReadsTheEnvironmentsBootClock) {
    SystemEnv env;
    // A fixed reading replaces the environment's clock, so a match shows that continuous asks the
    // environment for the time.
    env.bootNow = [] { return BootClock::time_point(42s); };
    EXPECT_EQ(WebLoadTiming::LoadClock::continuous(env).now(), BootClock::time_point(42s));
}

}  // namespace WebLoadTimingTests
}  // namespace auren
