/*
 * Checks that ranges of seconds are merged into a sorted, disjoint union and that their covered
 * length is taken without double counting.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "AurenSpeakers/Diarization/Intervals.hpp"

namespace auren {
namespace IntervalsTests {

TEST(Intervals, UnionIsSortedDisjointAndMergesTouchingRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::string label;
        std::vector<SecondsRange> ranges;
        std::vector<SecondsRange> expected;
    } cases[] = {
        {"touching chain", {{3, 4}, {1, 2}, {2, 3}}, {{1, 4}}},
        {"empty and reversed", {{1, 1}, {2, 1}}, {}},
        {"contained", {{0, 5}, {1, 2}}, {{0, 5}}},
        {"apart", {{5, 6}, {1, 2}}, {{1, 2}, {5, 6}}},
        {"not numbers", {{nan, 2}, {1, nan}, {0, 1}}, {{0, 1}}},
        {"unbounded", {{-inf, 0}, {2, inf}, {-1, 1}}, {{-inf, 1}, {2, inf}}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Intervals::unionOf(c.ranges), c.expected) << c.label;
}

TEST(Intervals, CoveredSecondsCountOverlapsOnce) {
    // 0 to 4 and 3 to 6 cover 6 s, 10 to 11 adds 1, and the reversed range adds 0 and not −1.
    EXPECT_DOUBLE_EQ(Intervals::coveredSeconds({{0, 4}, {3, 6}, {10, 11}, {2, 1}}), 7.0);
    EXPECT_DOUBLE_EQ(Intervals::coveredSeconds({}), 0.0);
}

}  // namespace IntervalsTests
}  // namespace auren
