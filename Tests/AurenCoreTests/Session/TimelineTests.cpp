/*
 * Covers the JSON records for timeline gaps and markers together with the open set of gap reasons.
 * A GapReason wraps a plain string, so a value outside the known constants passes through decode
 * and encode unchanged. Optional members are dropped from the text when empty, while required ones
 * give a failure that names the key.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "AurenCore/Session/TimelineGap.hpp"
#include "AurenCore/Session/TimelineMarker.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace {

using testsupport::decodeFailure;

TEST(GapReason, KeepsUnknownReasonsAndComparesByExactString) {
    const auto gap = AurenJSON::decode<TimelineGap>(R"({"end":3,"reason":"formatChanged","start":1})");
    EXPECT_EQ(gap.reason.rawValue, "formatChanged");
    // An unknown reason must stay distinct from the known constants rather than fall back to one
    // of them.
    for (const auto& known : {GapReason::paused, GapReason::sleep, GapReason::deviceChanged, GapReason::captureRestarted,
                              GapReason::audioUnavailable, GapReason::overflow, GapReason::audioGap,
                              GapReason::redacted}) {
        EXPECT_NE(gap.reason, known);
    }
    // Whole numbers in the input come back with a decimal point, because start and end are held as
    // doubles: 3 becomes 3.0.
    EXPECT_EQ(AurenJSON::encode(gap, false), R"({"end":3.0,"reason":"formatChanged","start":1.0})");

    EXPECT_EQ(GapReason("audioGap"), GapReason::audioGap);
    EXPECT_NE(GapReason("AudioGap"), GapReason::audioGap);
    // Equal strings must hash alike, so a reason built from text and the constant collapse to one
    // set entry.
    const std::unordered_set<GapReason, OpenStringCodeHash> reasons{GapReason("sleep"), GapReason::sleep};
    EXPECT_EQ(reasons.size(), 1U);
}

TEST(TimelineGap, TrackIsOptionalAndReasonRequired) {
    const TimelineGap everyTrack{std::nullopt, 4.0, 2.0, GapReason::paused};  // end before start is representable
    EXPECT_EQ(AurenJSON::encode(everyTrack, false), R"({"end":2.0,"reason":"paused","start":4.0})");
    EXPECT_EQ(testsupport::roundTrip(everyTrack), everyTrack);

    const TimelineGap micOnly{"mic", 1.0, 2.0, GapReason::overflow};
    EXPECT_EQ(testsupport::roundTrip(micOnly), micOnly);

    // Missing and wrongly typed reasons are told apart in the message.
    EXPECT_EQ(decodeFailure<TimelineGap>(R"({"end":2,"start":1})"), "reason: missing");
    EXPECT_EQ(decodeFailure<TimelineGap>(R"({"end":2,"reason":7,"start":1})"), "reason: expected a string");
}

TEST(TimelineMarker, LabelIsOptionalAndAtRequired) {
    const TimelineMarker bare{12.5, std::nullopt};
    EXPECT_EQ(AurenJSON::encode(bare, false), R"({"at":12.5})");
    EXPECT_EQ(testsupport::roundTrip(bare), bare);
    const TimelineMarker labelled{3.0, "Decision / budget"};
    EXPECT_EQ(AurenJSON::encode(labelled, false), R"({"at":3.0,"label":"Decision / budget"})");
    EXPECT_EQ(testsupport::roundTrip(labelled), labelled);
    EXPECT_EQ(decodeFailure<TimelineMarker>(R"({"label":"x"})"), "at: missing");
}

}  // namespace
}  // namespace auren
