/*
 * Checks that a TimelineMarker writes its label only when it has one, keeps the label text
 * unchanged, and cannot be decoded without its time.
 */
#include <gtest/gtest.h>

#include <optional>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/TimelineMarker.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace TimelineMarkerTests {

using testsupport::decodeFailure;

TEST(TimelineMarker, LabelIsOptionalAndAtRequired) {
    const TimelineMarker bare{12.5, std::nullopt};
    EXPECT_EQ(AurenJSON::encode(bare, false), R"({"at":12.5})");
    EXPECT_EQ(testsupport::roundTrip(bare), bare);
    const TimelineMarker labelled{3.0, "Decision / budget"};
    // The slash in the label is written as it is, without a backslash before it.
    EXPECT_EQ(AurenJSON::encode(labelled, false), R"({"at":3.0,"label":"Decision / budget"})");
    EXPECT_EQ(testsupport::roundTrip(labelled), labelled);
    EXPECT_EQ(decodeFailure<TimelineMarker>(R"({"label":"x"})"), "at: missing");
}

}  // namespace TimelineMarkerTests
}  // namespace auren
