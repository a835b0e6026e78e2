/*
 * Checks BootClock against the system's monotonic clock and against itself.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>

#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {
namespace BootClockTests {

TEST(BootClock, CountsFromBootAtLeastAsFarAsTheMonotonicClock) {
    // Read before BootClock, so the time between the two readings can only add to the boot clock's
    // lead.
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const auto boot = BootClock::now();
    const auto mono = std::chrono::seconds(monotonic.tv_sec) + std::chrono::nanoseconds(monotonic.tv_nsec);
    EXPECT_GE(boot.time_since_epoch(), mono);
    EXPECT_LE(boot, BootClock::now());
}

}  // namespace BootClockTests
}  // namespace auren
