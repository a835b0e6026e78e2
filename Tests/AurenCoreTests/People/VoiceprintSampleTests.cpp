/*
 * Checks a single voiceprint sample: its two optional stamps, its required keys, the accepted
 * condition values, equality, and a description that keeps free text out.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/People/VoiceprintSample.hpp"
#include "RecordTestSupport.hpp"
#include "SpeakerProfileFixture.hpp"

namespace auren {
namespace VoiceprintSampleTests {

using nlohmann::json;

using namespace std::chrono;
using namespace testsupport::people;
using testsupport::decodeFailure;

TEST(VoiceprintSample, OptionalStampsAreOmittedAndEverythingElseRequired) {
    const auto s = sample();
    const json written = AurenJSON::parse(AurenJSON::encode(s, false));
    EXPECT_FALSE(written.contains("generation"));
    EXPECT_FALSE(written.contains("inputDigest"));
    EXPECT_EQ(written["condition"], "room");
    EXPECT_EQ(testsupport::roundTrip(s), s);

    // With both stamps set, the round trip also covers the optional keys that the first sample
    // leaves out.
    auto stamped = s;
    stamped.generation = "RUN-1:512";
    stamped.inputDigest = "abc";
    EXPECT_EQ(testsupport::roundTrip(stamped), stamped);

    // The flag is false in this sample, but its key must still be present: a missing value is
    // reported, not assumed.
    for (const char* key : {"weak", "droppedOutlierTurns", "embedding", "speakerIDs"}) {
        json missing = written;
        missing.erase(key);
        EXPECT_EQ(decodeFailure<VoiceprintSample>(missing.dump()), std::string(key) + ": missing");
    }
    // Conditions are matched with their case, so Room and CALL fail just like the unknown phone.
    for (const char* condition : {"Room", "CALL", "phone"}) {
        json bad = written;
        bad["condition"] = condition;
        EXPECT_NE(decodeFailure<VoiceprintSample>(bad.dump()), "decoded") << condition;
    }

    // One second in one field is enough to make two samples unequal.
    auto later = s;
    later.addedAt += seconds(1);
    EXPECT_NE(s, later);
}

TEST(VoiceprintSample, DescriptionShowsIdsCountsAndFlagsOnly) {
    const auto s = sample();
    EXPECT_EQ(s.description(),
              "VoiceprintSample(id: SAMPLE-1, sessionID: SESSION-1, speakers: 2, speechSeconds: 12.0, "
              "condition: room, weak: false, dimension: 3)");
    // Budget is the start of the free text stored in the sample, which the description must not
    // reveal.
    EXPECT_EQ(s.description().find("Budget"), std::string::npos);
    const auto fields = s.debugFields();
    // A wrong size stops the test here, before index 2 is read. The list has one entry fewer than
    // the seven in the description.
    ASSERT_EQ(fields.size(), 6U);
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"speechSeconds", "12.0"}));
}

}  // namespace VoiceprintSampleTests
}  // namespace auren
