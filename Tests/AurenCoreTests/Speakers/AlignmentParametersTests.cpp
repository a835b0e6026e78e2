/*
 * Pins the stored form and values of the alignment parameters. The version 1 set has twelve keys,
 * and the set for a call adds one optional echo window on top of it. Decoding fills in no missing
 * number, so a record has to carry the values it was made with.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace AlignmentParametersTests {

using nlohmann::json;

using testsupport::decodeFailure;

TEST(AlignmentParameters, Version1HasTwelveKeysWithItsValues) {
    const json written = AurenJSON::parse(AurenJSON::encode(AlignmentParameters::v1, false));
    const json expected = {
        {"gapSnapSeconds", 0.5},        {"flickerMaxWords", 2},
        {"flickerMaxSeconds", 0.4},     {"flickerMaxGapSeconds", 0.25},
        {"flickerBoundarySeconds", 0.3}, {"flickerMinOwnSegmentSeconds", 0.3},
        {"turnPauseSeconds", 1.5},      {"overlapMinSeconds", 0.1},
        {"overlapMinFraction", 0.5},    {"offsetSearchSeconds", 0.5},
        {"offsetStepSeconds", 0.02},    {"echoMinRunWords", 3},
    };
    EXPECT_EQ(written.size(), 12U);
    // The window is unset in version 1, and an unset optional leaves no key behind.
    EXPECT_FALSE(written.contains("echoWindowSeconds"));
    EXPECT_EQ(written, expected);
    // JSON number comparison treats 2 and 2.0 as equal, so the match above would not notice a word
    // count written as a float.
    EXPECT_TRUE(written["flickerMaxWords"].is_number_integer());
    EXPECT_TRUE(written["echoMinRunWords"].is_number_integer());
    EXPECT_EQ(testsupport::roundTrip(AlignmentParameters::v1), AlignmentParameters::v1);
}

TEST(AlignmentParameters, ACallMeetingAddsAOneSecondEchoWindow) {
    const auto call = AlignmentParameters::forMeeting(true);
    EXPECT_EQ(call.echoWindowSeconds, 1.0);
    EXPECT_NE(call, AlignmentParameters::v1);
    // Clearing the window must give back version 1 exactly, which shows that the call set differs
    // in nothing else.
    auto withoutWindow = call;
    withoutWindow.echoWindowSeconds.reset();
    EXPECT_EQ(withoutWindow, AlignmentParameters::v1);
    EXPECT_EQ(AlignmentParameters::forMeeting(false), AlignmentParameters::v1);

    const json written = AurenJSON::parse(AurenJSON::encode(call, false));
    EXPECT_EQ(written["echoWindowSeconds"], 1.0);
    EXPECT_EQ(testsupport::roundTrip(call), call);
}

TEST(AlignmentParameters, ReadsNoDefaults) {
    json object = AlignmentParameters::v1;
    object.erase("echoMinRunWords");
    EXPECT_EQ(decodeFailure<AlignmentParameters>(object.dump()), "echoMinRunWords: missing");

    object = AlignmentParameters::v1;
    // The window is the optional member here, so null reads as unset and the result equals version
    // 1.
    object["echoWindowSeconds"] = nullptr;
    EXPECT_EQ(AurenJSON::decode<AlignmentParameters>(object.dump()), AlignmentParameters::v1);
}

}  // namespace AlignmentParametersTests
}  // namespace auren
