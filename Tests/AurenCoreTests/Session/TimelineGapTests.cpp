/*
 * Checks the JSON form of a TimelineGap: a gap without a track leaves that key out, keys come out
 * sorted, and a reason that is absent or not a string fails decoding with a message naming the
 * key.
 */
#include <gtest/gtest.h>

#include <optional>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/TimelineGap.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace TimelineGapTests {

using testsupport::decodeFailure;

TEST(TimelineGap, TrackIsOptionalAndReasonRequired) {
    const TimelineGap everyTrack{std::nullopt, 4.0, 2.0, GapReason::paused};  // end before start is representable
    EXPECT_EQ(AurenJSON::encode(everyTrack, false), R"({"end":2.0,"reason":"paused","start":4.0})");
    EXPECT_EQ(testsupport::roundTrip(everyTrack), everyTrack);

    // With the track set, the value must survive encoding and decoding too.
    const TimelineGap micOnly{"mic", 1.0, 2.0, GapReason::overflow};
    EXPECT_EQ(testsupport::roundTrip(micOnly), micOnly);

    EXPECT_EQ(decodeFailure<TimelineGap>(R"({"end":2,"start":1})"), "reason: missing");
    EXPECT_EQ(decodeFailure<TimelineGap>(R"({"end":2,"reason":7,"start":1})"), "reason: expected a string");
}

}  // namespace TimelineGapTests
}  // namespace auren
