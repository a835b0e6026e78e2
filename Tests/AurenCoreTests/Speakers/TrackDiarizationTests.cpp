/*
 * Covers TrackDiarization and the DiarizationSegment records inside it. It encodes one skipped and
 * one diarized track, then decodes hand-written JSON for the inputs that the encoder does not
 * produce here.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/TrackDiarization.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace TrackDiarizationTests {

using testsupport::decodeFailure;

TEST(TrackDiarization, SkippedTrackWritesEmptyListsAndSegmentsKeepOptionalQuality) {
    const TrackDiarization skipped{"system", TrackPolicy::skipped("No words on this track."), {}, {}};
    EXPECT_EQ(AurenJSON::encode(skipped, false),
              R"({"clusters":[],"policy":{"skipped":{"reason":"No words on this track."}},"segments":[],"track":"system"})");
    EXPECT_EQ(testsupport::roundTrip(skipped), skipped);

    // The first segment has no quality and the second has 0.8, so both forms pass through one
    // round trip.
    const TrackDiarization diarized{"mic",
                                    TrackPolicy::diarized(),
                                    {{"mic", "mic:S1", 0.5, 2.0, 1, std::nullopt}, {"mic", "mic:S2", 1.0, 3.0, 0, 0.8}},
                                    {{"mic:S1", "mic", 1.5}, {"mic:S2", "mic", 2.0}}};
    const auto text = AurenJSON::encode(diarized, false);
    // The searched text is a whole object up to its closing brace, so a "quality" key, even with
    // null, would make the search fail.
    EXPECT_NE(text.find(R"({"clusterID":"mic:S1","end":2.0,"overlapCount":1,"start":0.5,"track":"mic"})"),
              std::string::npos)
        << text;
    EXPECT_EQ(AurenJSON::decode<TrackDiarization>(text), diarized);

    // Reading is more lenient than writing: an explicit null counts as no quality, and times may
    // lack a fraction.
    const auto segment = AurenJSON::decode<DiarizationSegment>(
        R"({"clusterID":"mic:S1","end":2,"overlapCount":0,"quality":null,"start":0,"track":"mic"})");
    EXPECT_FALSE(segment.quality);
    // A fractional count is refused, not rounded.
    EXPECT_EQ(decodeFailure<DiarizationSegment>(R"({"clusterID":"c","end":2,"overlapCount":0.5,"start":0,"track":"mic"})"),
              "overlapCount: expected a whole number");
    EXPECT_EQ(decodeFailure<TrackDiarization>(R"({"policy":{"diarized":{}},"segments":[],"track":"mic"})"),
              "clusters: missing");
}

}  // namespace TrackDiarizationTests
}  // namespace auren
