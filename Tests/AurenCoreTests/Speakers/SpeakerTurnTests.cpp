#include <gtest/gtest.h>

#include <unordered_set>

#include "AurenCore/Speakers/SpeakerTurn.hpp"
#include "AurenCore/Speakers/SpeakerTurnTimes.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace {

using testsupport::decodeFailure;

SpeakerTurn channelTurn() {
    return {"T1", "mic", 0.5, 2.0, std::nullopt, std::nullopt, {{"seg-1", 0, 3}}, false, {}, 1.0,
            WordTimingQuality::measured};
}

TEST(WordSpan, IsHalfOpen) {
    const WordSpan span{"s", 3, 5};
    EXPECT_FALSE(span.contains(2));
    EXPECT_TRUE(span.contains(3));
    EXPECT_TRUE(span.contains(4));
    EXPECT_FALSE(span.contains(5));
    EXPECT_TRUE((WordSpan{"s", 4, 4}).isEmpty());
    EXPECT_TRUE((WordSpan{"s", 5, 4}).isEmpty());
    EXPECT_FALSE((WordSpan{"s", 4, 4}).contains(4));
}

TEST(WordRef, IsOneSetElementPerSegmentAndIndex) {
    const std::unordered_set<WordRef> words{{"a", 1}, {"a", 1}, {"a", 2}, {"b", 1}};
    EXPECT_EQ(words.size(), 3U);
    EXPECT_EQ(AurenJSON::encode(WordRef{"a", 1}, false), R"({"segmentID":"a","word":1})");
}

TEST(SpeakerTurn, OptionalIdsAreOmittedAndListsRequired) {
    const auto turn = channelTurn();
    const auto text = AurenJSON::encode(turn, false);
    EXPECT_EQ(text, R"({"assignmentScore":1.0,"end":2.0,"id":"T1","otherClusters":[],"overlap":false,)"
                    R"("spans":[{"end":3,"first":0,"segmentID":"seg-1"}],"start":0.5,"timing":"measured","track":"mic"})");
    EXPECT_EQ(AurenJSON::decode<SpeakerTurn>(text), turn);

    auto labelled = turn;
    labelled.speakerID = "S1";
    labelled.clusterID = "mic:A";
    labelled.otherClusters = {"mic:B", "mic:C"};
    labelled.overlap = true;
    EXPECT_EQ(testsupport::roundTrip(labelled), labelled);

    for (const char* key : {"overlap", "otherClusters", "spans", "timing", "assignmentScore"}) {
        json object = turn;
        object.erase(key);
        EXPECT_EQ(decodeFailure<SpeakerTurn>(object.dump()), std::string(key) + ": missing");
    }
}

TEST(SpeakerTurn, TimingIsAClosedSetOfStrings) {
    for (const auto& [raw, quality] : {std::pair{"measured", WordTimingQuality::measured},
                                       std::pair{"estimated", WordTimingQuality::estimated},
                                       std::pair{"mixed", WordTimingQuality::mixed}}) {
        json object = channelTurn();
        object["timing"] = raw;
        EXPECT_EQ(AurenJSON::decode<SpeakerTurn>(object.dump()).timing, quality);
    }
    json object = channelTurn();
    object["timing"] = "approximate";
    EXPECT_NE(decodeFailure<SpeakerTurn>(object.dump()), "decoded");
}

TEST(SpeakerTurn, EveryFieldCounts) {
    auto a = channelTurn();
    a.otherClusters = {"x", "y"};
    auto b = a;
    b.assignmentScore = 0.9;
    EXPECT_NE(a, b);
    b = a;
    b.otherClusters = {"y", "x"};
    EXPECT_NE(a, b);
}

TEST(SpeakerTurnTimes, RoundTrips) {
    const SpeakerTurnTimes times{"T2", {{"s", 0, 2}, {"t", 0, 1}}, 1.0, 4.5, WordTimingQuality::mixed};
    EXPECT_EQ(AurenJSON::encode(times, false),
              R"({"end":4.5,"spans":[{"end":2,"first":0,"segmentID":"s"},{"end":1,"first":0,"segmentID":"t"}],)"
              R"("start":1.0,"timing":"mixed","turnID":"T2"})");
    EXPECT_EQ(testsupport::roundTrip(times), times);
}

}  // namespace
}  // namespace auren
