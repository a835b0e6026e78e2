/*
 * Tests the SpeakerEdit record as one line of JSON text and as a value. The line form has sorted
 * keys, leaves out unset optionals and ends in a newline. Equality has to take in the time and the
 * batch id, and decoding needs the action.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SpeakerEditTests {

using nlohmann::json;

using namespace std::chrono;
using testsupport::decodeFailure;
using Action = SpeakerEditAction;

// Leaves the last two members, expected and batchID, unset so that the line test can show their
// keys missing.
SpeakerEdit sampleEdit() {
    return {1, "E1", "RUN-1", sys_days{2024y / May / 1} + 10h, "cli", {Action::Revert{"E0"}}, std::nullopt,
            std::nullopt};
}

TEST(SpeakerEdit, IsOneSortedLineWithOptionalKeysOmitted) {
    const auto edit = sampleEdit();
    const auto text = AurenJSON::line(edit);
    EXPECT_EQ(text, "{\"action\":{\"revert\":{\"editID\":\"E0\"}},\"at\":\"2024-05-01T10:00:00Z\","
                    "\"baseRunID\":\"RUN-1\",\"id\":\"E1\",\"schemaVersion\":1,\"source\":\"cli\"}\n");
    // The trailing newline must not disturb decoding.
    EXPECT_EQ(AurenJSON::decode<SpeakerEdit>(text), edit);

    auto full = edit;
    full.action = {Action::ReassignTurns{{"T1"}, "S2"}};
    full.expected = "fp1:speaker=S2";
    full.batchID = "B1";
    EXPECT_EQ(testsupport::roundTrip(full), full);

    // A newer version still reads here; refusing it is the journal reader's job.
    json newer = edit;
    newer["schemaVersion"] = 2;
    EXPECT_EQ(AurenJSON::decode<SpeakerEdit>(newer.dump()).schemaVersion, 2);
}

TEST(SpeakerEdit, EveryFieldCounts) {
    const auto edit = sampleEdit();
    auto later = edit;
    // One second is the smallest step that the stored date can show.
    later.at += seconds(1);
    EXPECT_NE(edit, later);
    auto batched = edit;
    batched.batchID = "B1";
    EXPECT_NE(edit, batched);

    // Building the JSON from a valid edit leaves the erased action as the only fault.
    json withoutAction = edit;
    withoutAction.erase("action");
    EXPECT_EQ(decodeFailure<SpeakerEdit>(withoutAction.dump()), "action: missing");
}

}  // namespace SpeakerEditTests
}  // namespace auren
