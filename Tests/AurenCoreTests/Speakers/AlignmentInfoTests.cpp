/*
 * Checks that AlignmentInfo treats its per-track offsets as a required part of the record: an
 * empty map is still written as an object, leaving the key out fails decoding, and a changed
 * offset makes two values unequal.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/AlignmentInfo.hpp"
#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace AlignmentInfoTests {

using nlohmann::json;

using testsupport::decodeFailure;

TEST(AlignmentInfo, OffsetsAreAlwaysWrittenAndCompared) {
    const AlignmentInfo empty{1, AlignmentParameters::v1, {}};
    const json written = AurenJSON::parse(AurenJSON::encode(empty, false));
    EXPECT_EQ(written["trackOffsets"], json::object());
    EXPECT_EQ(testsupport::roundTrip(empty), empty);

    // Starts from valid text so that the missing offsets are the sole cause of the failure.
    json withoutOffsets = written;
    withoutOffsets.erase("trackOffsets");
    EXPECT_EQ(decodeFailure<AlignmentInfo>(withoutOffsets.dump()), "trackOffsets: missing");

    const AlignmentInfo a{1, AlignmentParameters::v1, {{"mic", 0.02}, {"system", 0.0}}};
    auto b = a;
    b.trackOffsets["mic"] = 0.04;
    EXPECT_NE(a, b);
    EXPECT_EQ(testsupport::roundTrip(a), a);
}

}  // namespace AlignmentInfoTests
}  // namespace auren
