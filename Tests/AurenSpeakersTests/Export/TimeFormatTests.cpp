/*
 * Checks how seconds become clock text in three styles and how they become whole seconds under
 * each rounding rule. The styles differ in rounding and in whether hours are always shown, so one
 * table runs the same input through all three. Negative and non-finite input and values beyond the
 * upper limit have rows of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {
namespace TimeFormatTests {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(TimeFormat, DurationCompactAndClock) {
    // Duration rounds to the nearest second, the other two cut off: 59.5 gives 01:00 but 00:59.
    // Only clock shows hours below one hour. The limit is 99999 hours, or 359996400 s, so half a
    // second less reaches it by rounding up in duration and stays at 99998:59:59 in the others.
    const struct {
        double seconds;
        std::string duration, compact, clock;
    } cases[] = {
        {0, "00:00", "00:00", "00:00:00"},
        {-1, "00:00", "00:00", "00:00:00"},
        {-0.0, "00:00", "00:00", "00:00:00"},
        {std::nan(""), "00:00", "00:00", "00:00:00"},
        {inf, "00:00", "00:00", "00:00:00"},
        {-inf, "00:00", "00:00", "00:00:00"},
        {0.4, "00:00", "00:00", "00:00:00"},
        {0.5, "00:01", "00:00", "00:00:00"},
        {59.5, "01:00", "00:59", "00:00:59"},
        {59.9, "01:00", "00:59", "00:00:59"},
        {3599.5, "1:00:00", "59:59", "00:59:59"},
        {3725, "1:02:05", "1:02:05", "01:02:05"},
        {36000, "10:00:00", "10:00:00", "10:00:00"},
        {1e12, "99999:00:00", "99999:00:00", "99999:00:00"},
        {359996399.5, "99999:00:00", "99998:59:59", "99998:59:59"},
        {1e300, "99999:00:00", "99999:00:00", "99999:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeFormat::duration(c.seconds), c.duration) << c.seconds;
        EXPECT_EQ(TimeFormat::compact(c.seconds), c.compact) << c.seconds;
        EXPECT_EQ(TimeFormat::clock(c.seconds), c.clock) << c.seconds;
    }
}

TEST(TimeFormat, WholeSecondsByEveryRule) {
    using R = TimeFormat::Rounding;
    // Rounding up -2.5 would give -2, so the expected 0 shows that negative results are raised to
    // zero. The pair 2.5 and 3.5 tells rounding to even (2 and 4) from rounding away from zero.
    // The value 4e18 still fits into 64 bits and is held to the maximum all the same.
    const struct {
        double seconds;
        R rule;
        std::int64_t whole;
    } cases[] = {
        {2.5, R::toNearestOrAwayFromZero, 3}, {2.5, R::toNearestOrEven, 2}, {3.5, R::toNearestOrEven, 4},
        {2.4, R::up, 3},                      {2.6, R::down, 2},            {2.6, R::towardZero, 2},
        {2.1, R::awayFromZero, 3},            {-2.5, R::up, 0},             {std::nan(""), R::up, 0},
        {0.1, R::down, 0},                    {4e18, R::down, TimeFormat::maximumSeconds},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeFormat::wholeSeconds(c.seconds, c.rule), c.whole) << c.seconds << " rule " << int(c.rule);
    }
}

}  // namespace TimeFormatTests
}  // namespace auren
