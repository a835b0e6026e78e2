/*
 * Pins the exact text NumberText gives for doubles and durations. One table covers describe, which
 * picks its own number of digits; one covers fixed, which is told how many decimals to write; and
 * one covers seconds, which writes a duration whole or with one decimal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "AurenCore/Base/NumberText.hpp"

namespace auren {
namespace NumberTextTests {

TEST(NumberText, SpellsDoublesTheOneWay) {
    // A whole number keeps a trailing .0, and zero keeps its sign. The rows come in pairs around
    // each change to exponent form: 0.0001 stays plain but 0.00001 is 1e-05, and 9007199254740991
    // stays plain while the next whole number, 2^53, does not.
    const std::pair<double, const char*> cases[] = {
        {12.0, "12.0"},        {0.1, "0.1"},         {-2.5, "-2.5"},
        {1.0 / 3.0, "0.3333333333333333"},           {0.0001, "0.0001"},
        {0.00001, "1e-05"},    {1.5e-7, "1.5e-07"},  {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},       {123456.789, "123456.789"},
        {9007199254740991.0, "9007199254740991.0"},  {9007199254740992.0, "9.007199254740992e+15"},
        {0.0, "0.0"},          {-0.0, "-0.0"},       {std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {1e300, "1e+300"},     {100.0, "100.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberText::describe(value), text) << text;
}

TEST(NumberText, WritesFixedDecimalsAsPrintfDoesInThePOSIXLocale) {
    // The sign survives rounding to zero, as -1e-9 gives -0.0, and zero decimals leave out the
    // point.
    const std::tuple<double, int, const char*> cases[] = {
        {3.8432, 1, "3.8"},   {3.75, 1, "3.8"},  // an exact tie goes to even
        {0.25, 1, "0.2"},     {0.35, 1, "0.3"},  // 0.35 is stored a little below
        {-1e-9, 1, "-0.0"},   {12.0, 0, "12"},   {2.5, 2, "2.50"},
        {345600000.0, 1, "345600000.0"},         {1e20, 1, "100000000000000000000.0"},
        {std::numeric_limits<double>::infinity(), 1, "inf"},
        {-std::numeric_limits<double>::infinity(), 1, "-inf"},
        {std::nan(""), 1, "nan"},
    };
    for (const auto& [value, decimals, text] : cases) EXPECT_EQ(NumberText::fixed(value, decimals), text) << text;
}

TEST(NumberText, WritesSecondsWholeOrWithOneDecimal) {
    using namespace std::chrono_literals;
    // Whether a decimal is written depends on the duration itself and not on the rounded digits:
    // 30040ms is 30.04 seconds and gives 30.0, while 5s gives 5.
    const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
        {5s, "5"}, {0s, "0"}, {2500ms, "2.5"}, {200ms, "0.2"}, {30040ms, "30.0"}, {-1500ms, "-1.5"},
        // Past 2^53 nanoseconds a double of the whole count would lose the
        // last digits and round this the wrong way.
        {std::chrono::nanoseconds(9'007'199'350'000'001), "9007199.4"},
    };
    for (const auto& [duration, text] : cases) EXPECT_EQ(NumberText::seconds(duration), text) << text;
}

}  // namespace NumberTextTests
}  // namespace auren
