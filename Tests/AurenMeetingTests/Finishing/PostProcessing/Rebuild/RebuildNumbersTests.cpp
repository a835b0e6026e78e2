/*
 * Pins how numbers are read from text: a reading succeeds when the whole text, after at most one
 * leading plus, is a number of the wanted kind. One table sends each text through the double, the
 * finite and the 64-bit integer reading. NaN has a test of its own, because it compares unequal to
 * itself and would fail the table's equality checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildNumbers.hpp"

namespace auren {
namespace RebuildNumbersTests {

struct Case {
    std::string text;
    std::optional<double> number;  // whole<double>, NaN spelled as itself
    std::optional<double> finite;
    std::optional<std::int64_t> integer;
};

TEST(RebuildNumbers, ReadTheWholeTextAfterAnOptionalPlus) {
    const double inf = INFINITY;
    // 1e3 has a whole value, yet the integer reading refuses its exponent. 9223372036854775808 is
    // 2^63, one more than the largest int64, so the integer column alone is empty. 1e400 is beyond
    // the range of double and gives nothing rather than infinity.
    const std::vector<Case> cases{
        {"12", 12.0, 12.0, 12},
        {"+12", 12.0, 12.0, 12},
        {"-3", -3.0, -3.0, -3},
        {"30.5", 30.5, 30.5, std::nullopt},
        {"1e3", 1000.0, 1000.0, std::nullopt},
        {"inf", inf, std::nullopt, std::nullopt},
        {"+inf", inf, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt, std::nullopt},
        {"++1", std::nullopt, std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt, std::nullopt},
        {"12s", std::nullopt, std::nullopt, std::nullopt},
        {"9223372036854775808", 9223372036854775808.0, 9223372036854775808.0, std::nullopt},
        {"1e400", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(RebuildNumbers::whole<double>(each.text), each.number);
        EXPECT_EQ(RebuildNumbers::finite(each.text), each.finite);
        EXPECT_EQ(RebuildNumbers::whole<std::int64_t>(each.text), each.integer);
    }
}

TEST(RebuildNumbers, NotANumberIsANumberButNotFinite) {
    const std::optional<double> read = RebuildNumbers::whole<double>("nan");
    // Ends the test if nothing was read, since the next check dereferences the optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(std::isnan(*read));
    EXPECT_EQ(RebuildNumbers::finite("nan"), std::nullopt);
}

}  // namespace RebuildNumbersTests
}  // namespace auren
