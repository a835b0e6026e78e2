/*
 * Checks how long a stop waits for speech recognition to finish: a fixed base plus an allowance
 * for each second of audio, with limits for values that are not usable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "AurenCore/Recorder/StopTimeouts.hpp"

namespace auren {
namespace StopTimeoutsTests {

using std::chrono::milliseconds;

TEST(StopTimeouts, SpeechFinishGrowsWithTheAudio) {
    const double inf = std::numeric_limits<double>::infinity();
    // The standard limits add 50 ms per second to a base of 30000. For 59.99 seconds that is
    // 2999.5 ms, cut to 2999. Negative or non-finite lengths leave just the base.
    const std::pair<double, std::int64_t> cases[] = {
        {0, 30000},         {1, 30050},     {59.99, 32999},  {600, 60000},   {3600, 210000},
        {-5, 30000},        {inf, 30000},   {-inf, 30000},   {std::nan(""), 30000},
        {1e12, 30000 + 86400000},  // capped at one day
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(StopTimeouts::standard.speechFinish(seconds), milliseconds(expected)) << seconds;
}

TEST(StopTimeouts, OddAllowancesAddNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite allowance is the exception: over 100 seconds it reaches the one-day cap.
    const std::pair<double, std::int64_t> cases[] = {
        {std::nan(""), 30000}, {-1, 30000}, {inf, 30000 + 86400000}};
    for (const auto& [perSecond, expected] : cases) {
        const StopTimeouts limits{milliseconds(5000), milliseconds(30000), perSecond};
        EXPECT_EQ(limits.speechFinish(100), milliseconds(expected)) << perSecond;
    }
    // Infinity times zero is not a number, which must add nothing.
    const StopTimeouts infinite{milliseconds(5000), milliseconds(30000), inf};
    EXPECT_EQ(infinite.speechFinish(0), milliseconds(30000));
}

}  // namespace StopTimeoutsTests
}  // namespace auren
