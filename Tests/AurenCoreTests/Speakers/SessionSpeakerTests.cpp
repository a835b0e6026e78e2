/*
 * Checks how a session speaker is stored, including its nested provenance. An unset name or person
 * is left out, while the cluster list is written even when empty and is required on reading. A
 * distance that JSON cannot express makes the whole encode fail.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/SessionSpeaker.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SessionSpeakerTests {

using testsupport::decodeFailure;

TEST(SessionSpeaker, OmitsAbsentNameAndPerson) {
    const SessionSpeaker speaker{"S1", 1, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {}};
    EXPECT_EQ(AurenJSON::encode(speaker, false),
              R"({"clusterIDs":[],"id":"S1","ordinal":1,"provenance":{"diarizer":{}}})");
    EXPECT_EQ(testsupport::roundTrip(speaker), speaker);

    const SessionSpeaker named{"S2", 2, "Ada", "P-1", LabelProvenance::recognized(0.42, RecognitionTier::likely),
                               {"mic:A", "system:B"}};
    EXPECT_EQ(testsupport::roundTrip(named), named);
    EXPECT_EQ(decodeFailure<SessionSpeaker>(R"({"id":"S1","ordinal":1,"provenance":{"diarizer":{}}})"),
              "clusterIDs: missing");
}

TEST(SessionSpeaker, ANonFiniteDistanceCannotBeWritten) {
    // JSON has no NaN, so encoding must throw rather than write a substitute such as null. The
    // error comes from the nested provenance.
    const SessionSpeaker speaker{"S1", 1, std::nullopt, std::nullopt,
                                 LabelProvenance::recognized(std::nan(""), RecognitionTier::likely), {}};
    EXPECT_THROW((void)AurenJSON::encode(speaker, false), JSONEncodingError);
}

}  // namespace SessionSpeakerTests
}  // namespace auren
