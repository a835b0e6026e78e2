/*
 * Checks the result of the cancellable sleeps: true when the deadline was reached, false when the
 * token was stopped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AurenCore/Concurrency/CancellableSleep.hpp"

namespace auren {
namespace CancellableSleepTests {

using namespace std::chrono_literals;

TEST(CancellableSleep, SleepsUntilTheDeadline) {
    const auto deadline = BootClock::now() + 10ms;
    EXPECT_TRUE(sleepUntil(deadline, std::stop_token{}));
    EXPECT_GE(BootClock::now(), deadline);
    // A deadline already past, or a zero or negative duration, counts as reached.
    EXPECT_TRUE(sleepUntil(BootClock::now() - 1s, std::stop_token{}));
    EXPECT_TRUE(sleepFor(0ns, std::stop_token{}));
    EXPECT_TRUE(sleepFor(-1s, std::stop_token{}));
}

TEST(CancellableSleep, StopsWhenTheTokenIsStopped) {
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(sleepFor(1h, stopped.get_token()));
    // A stopped token wins even over a deadline that has passed.
    EXPECT_FALSE(sleepUntil(BootClock::now() - 1s, stopped.get_token()));

    // Starts as true so that only a cancelled sleep can clear it; the join comes before it is
    // read.
    bool slept = true;
    std::jthread sleeper([&](std::stop_token token) { slept = sleepFor(1h, token); });
    sleeper.request_stop();
    sleeper.join();
    EXPECT_FALSE(slept);
}

}  // namespace CancellableSleepTests
}  // namespace auren
