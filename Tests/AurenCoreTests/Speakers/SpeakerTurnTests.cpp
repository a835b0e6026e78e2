/*
 * Fixes the JSON form and the equality of SpeakerTurn. The tests start from one shared sample turn
 * and change single fields or JSON keys, so a failure points at the field that was touched.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/SpeakerTurn.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SpeakerTurnTests {

using nlohmann::json;

using testsupport::decodeFailure;

// Values are given by position, so reordering the fields of SpeakerTurn would silently change or
// break this sample. Both optional ids are left empty.
SpeakerTurn channelTurn() {
    return {"T1", "mic", 0.5, 2.0, std::nullopt, std::nullopt, {{"seg-1", 0, 3}}, false, {}, 1.0,
            WordTimingQuality::measured};
}

TEST(SpeakerTurn, OptionalIdsAreOmittedAndListsRequired) {
    const auto turn = channelTurn();
    const auto text = AurenJSON::encode(turn, false);
    // Keys come out in alphabetical order, and the two empty ids leave no key behind, not even a
    // null.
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
        // A fresh object on each pass keeps exactly one key missing at a time.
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
    // Only the refusal is checked here, not its wording.
    EXPECT_NE(decodeFailure<SpeakerTurn>(object.dump()), "decoded");
}

TEST(SpeakerTurn, EveryFieldCounts) {
    auto a = channelTurn();
    a.otherClusters = {"x", "y"};
    auto b = a;
    b.assignmentScore = 0.9;
    EXPECT_NE(a, b);
    // Starting again from a undoes the score change, so the swapped order of otherClusters is the
    // sole difference left.
    b = a;
    b.otherClusters = {"y", "x"};
    EXPECT_NE(a, b);
}

}  // namespace SpeakerTurnTests
}  // namespace auren
