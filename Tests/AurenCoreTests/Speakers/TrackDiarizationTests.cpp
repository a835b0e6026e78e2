#include <gtest/gtest.h>

#include "AurenCore/Speakers/TrackDiarization.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace {

using testsupport::decodeFailure;

constexpr const char* kOneKey = "Invalid number of keys found, expected one.";

TEST(TrackPolicy, EachCaseIsOneKeyWithItsValues) {
    struct Case {
        TrackPolicy policy;
        const char* text;
    };
    const Case cases[] = {
        {TrackPolicy::diarized(), R"({"diarized":{}})"},
        {TrackPolicy::channel("mic:me", "Me"), R"({"channel":{"displayName":"Me","speakerID":"mic:me"}})"},
        {TrackPolicy::skipped("No words on this track."), R"({"skipped":{"reason":"No words on this track."}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AurenJSON::encode(c.policy, false), c.text);
        EXPECT_EQ(AurenJSON::decode<TrackPolicy>(c.text), c.policy) << c.text;
    }
}

TEST(TrackPolicy, ReadsOnlyObjectsWithExactlyOneCaseKey) {
    struct Case {
        const char* text;
        const char* failure;  // "decoded" when it reads
    };
    const Case cases[] = {
        {R"({"channel":{"displayName":"Me","speakerID":"mic:me"},"diarized":{}})", kOneKey},
        {R"({})", kOneKey},
        {R"({"other":1})", kOneKey},
        {R"({"diarized":{},"other":1})", "decoded"},
        {R"({"diarized":{"ignored":true}})", "decoded"},
        {R"({"diarized":null})", "diarized: expected an object"},
        {R"({"diarized":[]})", "diarized: expected an object"},
        {R"({"channel":{"speakerID":"mic:me"}})", "channel.displayName: missing"},
        {R"({"skipped":{"reason":3}})", "skipped.reason: expected a string"},
        {R"("diarized")", "expected an object"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeFailure<TrackPolicy>(c.text), c.failure) << c.text;
    EXPECT_EQ(AurenJSON::decode<TrackPolicy>(R"({"diarized":{},"other":1})"), TrackPolicy::diarized());
}

TEST(TrackPolicy, EqualityComparesTheCaseValues) {
    EXPECT_NE(TrackPolicy::channel("mic:me", "Me"), TrackPolicy::channel("mic:me", "Ich"));
    EXPECT_NE(TrackPolicy::skipped("a"), TrackPolicy::skipped("b"));
    EXPECT_NE(TrackPolicy::diarized(), TrackPolicy::skipped(""));
}

TEST(TrackDiarization, SkippedTrackWritesEmptyListsAndSegmentsKeepOptionalQuality) {
    const TrackDiarization skipped{"system", TrackPolicy::skipped("No words on this track."), {}, {}};
    EXPECT_EQ(AurenJSON::encode(skipped, false),
              R"({"clusters":[],"policy":{"skipped":{"reason":"No words on this track."}},"segments":[],"track":"system"})");
    EXPECT_EQ(testsupport::roundTrip(skipped), skipped);

    const TrackDiarization diarized{"mic",
                                    TrackPolicy::diarized(),
                                    {{"mic", "mic:S1", 0.5, 2.0, 1, std::nullopt}, {"mic", "mic:S2", 1.0, 3.0, 0, 0.8}},
                                    {{"mic:S1", "mic", 1.5}, {"mic:S2", "mic", 2.0}}};
    const auto text = AurenJSON::encode(diarized, false);
    EXPECT_NE(text.find(R"({"clusterID":"mic:S1","end":2.0,"overlapCount":1,"start":0.5,"track":"mic"})"),
              std::string::npos)
        << text;
    EXPECT_EQ(AurenJSON::decode<TrackDiarization>(text), diarized);

    const auto segment = AurenJSON::decode<DiarizationSegment>(
        R"({"clusterID":"mic:S1","end":2,"overlapCount":0,"quality":null,"start":0,"track":"mic"})");
    EXPECT_FALSE(segment.quality);
    EXPECT_EQ(decodeFailure<DiarizationSegment>(R"({"clusterID":"c","end":2,"overlapCount":0.5,"start":0,"track":"mic"})"),
              "overlapCount: expected a whole number");
    EXPECT_EQ(decodeFailure<TrackDiarization>(R"({"policy":{"diarized":{}},"segments":[],"track":"mic"})"),
              "clusters: missing");
}

}  // namespace
}  // namespace auren
