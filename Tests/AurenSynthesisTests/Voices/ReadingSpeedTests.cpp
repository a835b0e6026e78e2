/*
 * Pins the conversions between a reading speed, the engine's float rate and the printed label.
 * Every route first settles on a step of 0.1 between 0.8 and 1.4, and speed 1.0 is expressed as no
 * rate at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "AurenSynthesis/Voices/ReadingSpeed.hpp"

namespace auren {
namespace ReadingSpeedTests {

TEST(ReadingSpeed, ClampedStaysOnTheStepsOfTheRange) {
    struct Row {
        double speed;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Finite speeds beyond the range go to the nearer end, so 7.0 gives 1.4, but NaN and both
    // infinities give the neutral 1.0. The halfway cases look uneven because the double nearest
    // 1.05 lies just above it and the one nearest 0.95 just below.
    const std::vector<Row> rows{
        {1.04, 1.0}, {1.05, 1.1}, {7.0, 1.4},  {0.95, 0.9}, {0.5, 0.8},     {-3.0, 0.8},
        {0.8, 0.8},  {1.4, 1.4},  {nan, 1.0},  {infinity, 1.0}, {-infinity, 1.0},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(ReadingSpeed::clamped(row.speed), row.expected, 1e-12) << row.speed;
    }
}

TEST(ReadingSpeed, RatesOfTheStepsAndBackExactly) {
    struct Row {
        double speed;
        std::optional<float> rate;
        const char* label;
    };
    // The rates spread from 0.5 with a different slope on each side: 0.04 per step below 1.0 and
    // 0.025 above. So 0.8 gives 0.5 - 2 * 0.04 = 0.42, and 1.4 gives 0.5 + 4 * 0.025 = 0.6.
    const std::vector<Row> rows{
        {0.8, 0.42F, "0.8\u00D7"},  {0.9, 0.46F, "0.9\u00D7"},  {1.0, std::nullopt, "1.0\u00D7"},
        {1.1, 0.525F, "1.1\u00D7"}, {1.2, 0.55F, "1.2\u00D7"},  {1.3, 0.575F, "1.3\u00D7"},
        {1.4, 0.6F, "1.4\u00D7"},
    };
    for (const Row& row : rows) {
        const auto rate = ReadingSpeed::rate(row.speed);
        // Both optionals must agree on having a value before either is dereferenced below.
        ASSERT_EQ(rate.has_value(), row.rate.has_value()) << row.speed;
        // 0.9 and 1.3 land one float step from the decimal the table shows.
        if (rate) EXPECT_FLOAT_EQ(*rate, *row.rate) << row.speed;
        // The rate of each step gives that step back, in float and double.
        EXPECT_EQ(ReadingSpeed::speed(rate), ReadingSpeed::clamped(row.speed)) << row.speed;
        // The decimal from the table must lead back to the same step too, even where it differs
        // from the computed rate by a float step.
        if (row.rate) EXPECT_EQ(ReadingSpeed::speed(row.rate), ReadingSpeed::clamped(row.speed)) << row.speed;
        EXPECT_EQ(ReadingSpeed::label(row.speed), row.label);
    }
    EXPECT_EQ(ReadingSpeed::rate(0.8), 0.42F);
    EXPECT_EQ(ReadingSpeed::rate(1.4), 0.6F);
    // 1.04 and 0.96 round to 1.0 first and therefore have no rate either.
    for (const double speed : {1.04, 0.96, 1.0}) EXPECT_EQ(ReadingSpeed::rate(speed), std::nullopt) << speed;
    EXPECT_EQ(ReadingSpeed::rate(0.5), ReadingSpeed::rate(0.8));
    EXPECT_EQ(ReadingSpeed::rate(3.0), ReadingSpeed::rate(1.4));
    EXPECT_EQ(ReadingSpeed::rate(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(ReadingSpeed, SpeedsOfRatesOutsideTheStepsAndLabelsOfOddSpeeds) {
    struct Row {
        std::optional<float> rate;
        double expected;
    };
    // Rates beyond the steps stop at the ends, so 0.0 and -2.0 give 0.8. An explicit 0.5 means the
    // same as no rate, and a rate that is not finite is treated as neutral.
    const std::vector<Row> rows{
        {std::nullopt, 1.0}, {0.5F, 1.0}, {0.42F, 0.8}, {0.0F, 0.8}, {0.6F, 1.4}, {1.0F, 1.4},
        {std::numeric_limits<float>::quiet_NaN(), 1.0}, {std::numeric_limits<float>::infinity(), 1.0},
        {-2.0F, 0.8}, {5.0F, 1.4},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(ReadingSpeed::speed(row.rate), row.expected, 1e-12) << row.rate.value_or(-1);
    }
    // Labels are made from the clamped speed, so a label cannot show a value outside the steps.
    EXPECT_EQ(ReadingSpeed::label(2.0), "1.4\u00D7");
    EXPECT_EQ(ReadingSpeed::label(std::numeric_limits<double>::quiet_NaN()), "1.0\u00D7");
    EXPECT_EQ(ReadingSpeed::label(0.0), "0.8\u00D7");
}

}  // namespace ReadingSpeedTests
}  // namespace auren
