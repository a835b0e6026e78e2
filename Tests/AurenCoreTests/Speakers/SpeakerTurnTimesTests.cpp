/*
 * Compares the encoded SpeakerTurnTimes with an exact string and checks that a value with two
 * spans survives the round trip.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/SpeakerTurnTimes.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SpeakerTurnTimesTests {

TEST(SpeakerTurnTimes, RoundTrips) {
    const SpeakerTurnTimes times{"T2", {{"s", 0, 2}, {"t", 0, 1}}, 1.0, 4.5, WordTimingQuality::mixed};
    // The spans keep their order, and 1.0 is written with its fraction, not as 1.
    EXPECT_EQ(AurenJSON::encode(times, false),
              R"({"end":4.5,"spans":[{"end":2,"first":0,"segmentID":"s"},{"end":1,"first":0,"segmentID":"t"}],)"
              R"("start":1.0,"timing":"mixed","turnID":"T2"})");
    EXPECT_EQ(testsupport::roundTrip(times), times);
}

}  // namespace SpeakerTurnTimesTests
}  // namespace auren
