/*
 * Shows that the reason for a timeline gap is an open string: one without a named constant is kept
 * and written back, and comparison and hashing go by its exact text.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/TimelineGap.hpp"

namespace auren {
namespace GapReasonTests {

TEST(GapReason, KeepsUnknownReasonsAndComparesByExactString) {
    const auto gap = AurenJSON::decode<TimelineGap>(R"({"end":3,"reason":"formatChanged","start":1})");
    EXPECT_EQ(gap.reason.rawValue, "formatChanged");
    for (const auto& known : {GapReason::paused, GapReason::sleep, GapReason::deviceChanged, GapReason::captureRestarted,
                              GapReason::audioUnavailable, GapReason::overflow, GapReason::audioGap,
                              GapReason::redacted}) {
        EXPECT_NE(gap.reason, known);
    }
    // The bounds were read as the integers 3 and 1 but are written as doubles, hence "3.0" and
    // "1.0".
    EXPECT_EQ(AurenJSON::encode(gap, false), R"({"end":3.0,"reason":"formatChanged","start":1.0})");

    EXPECT_EQ(GapReason("audioGap"), GapReason::audioGap);
    EXPECT_NE(GapReason("AudioGap"), GapReason::audioGap);
    // Equal reasons must hash alike, or the set would hold both.
    const std::unordered_set<GapReason, OpenStringCodeHash> reasons{GapReason("sleep"), GapReason::sleep};
    EXPECT_EQ(reasons.size(), 1U);
}

}  // namespace GapReasonTests
}  // namespace auren
