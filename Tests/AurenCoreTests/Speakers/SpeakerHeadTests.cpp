/*
 * Checks the JSON form of SpeakerHead against an exact string, its round trip, and the message
 * given when a field is absent.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SpeakerHeadTests {

using namespace std::chrono;
using testsupport::decodeFailure;

// The seconds are whole, so the expected text ends in "09Z" with no fraction.
const Date kCreated = sys_days{2024y / March / 5} + 14h + 7min + 9s;

TEST(SpeakerHead, RoundTripsWithWholeSeconds) {
    const SpeakerHead head{1, "RUN-1", kCreated};
    EXPECT_EQ(AurenJSON::encode(head, false), R"({"runID":"RUN-1","schemaVersion":1,"updatedAt":"2024-03-05T14:07:09Z"})");
    EXPECT_EQ(testsupport::roundTrip(head), head);
    // The failure text names the absent key first, then the reason.
    EXPECT_EQ(decodeFailure<SpeakerHead>(R"({"runID":"R","schemaVersion":1})"), "updatedAt: missing");
}

}  // namespace SpeakerHeadTests
}  // namespace auren
