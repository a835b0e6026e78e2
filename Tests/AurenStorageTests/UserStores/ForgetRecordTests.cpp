/*
 * Pins the exact JSON text of a forget record and checks that decoding restores it, since journal
 * lines are compared as bytes elsewhere.
 */
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/UserStores/ForgetRecord.hpp"
#include "ForgetRecordFixture.hpp"

namespace auren {
namespace ForgetRecordTests {

using namespace testsupport::forget;

// Keys come out in alphabetical order and unset fields are omitted instead of written as null.
TEST(ForgetRecord, LinesCarryOnlyWhatIsPresent) {
    EXPECT_EQ(storedA, "{\"id\":\"A\",\"profileID\":\"P1\",\"schemaVersion\":1,\"state\":\"stored\"}\n");
    EXPECT_EQ(doneA, "{\"id\":\"A\",\"schemaVersion\":1,\"state\":\"done\"}\n");
    EXPECT_EQ(pendingA,
              "{\"id\":\"A\",\"kind\":\"profile\",\"profileID\":\"P1\",\"schemaVersion\":1,"
              "\"sessionIDs\":[\"S1\",\"S2\"],\"state\":\"pending\"}\n");
    ForgetRecord merge = request("M", Kind::merge);
    merge.targetProfileID = "P2";
    // False and an empty list are values, not absences, so both must survive the round trip.
    merge.turnRememberOff = false;
    merge.sampleIDs = std::vector<std::string>{};
    EXPECT_EQ(AurenJSON::decode<ForgetRecord>(line(merge)), merge);
    // A record without a state is refused, even with a valid ID and version.
    EXPECT_THROW(AurenJSON::decode<ForgetRecord>(R"({"id":"A","schemaVersion":1})"), std::exception);
}

}  // namespace ForgetRecordTests
}  // namespace auren
