/*
 * Checks that the reply to a control command keeps its content through JSON and refuses strings it
 * does not know. A full value is encoded, compared with its exact text and decoded again, and
 * hand-written texts then show which key may be missing.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Recorder/ControlAck.hpp"

namespace auren {
namespace ControlAckTests {

TEST(ControlAck, MessageIsOptionalAndResultIsClosed) {
    const ControlAck ignored{.id = "R1",
                             .command = ControlCommand::pause,
                             .result = ControlResult::ignored,
                             .message = "Already paused.",
                             .handledAt = dateFromUnixSeconds(1'709'647'629)};
    // Keys come out in alphabetical order and the date in whole UTC seconds, 1'709'647'629 being
    // 14:07:09 on that day, so the whole text can be compared.
    const auto text = AurenJSON::encode(ignored, false);
    EXPECT_EQ(text, R"({"command":"pause","handledAt":"2024-03-05T14:07:09Z","id":"R1","message":"Already paused.","result":"ignored"})");
    EXPECT_EQ(AurenJSON::decode<ControlAck>(text), ignored);

    const auto applied = AurenJSON::decode<ControlAck>(
        R"({"command":"resume","handledAt":"2024-03-05T14:07:09Z","id":"R2","result":"applied"})");
    EXPECT_FALSE(applied.message);
    EXPECT_EQ(applied.result, ControlResult::applied);

    // Each text breaks one rule: a result outside the table, no result, a command outside the
    // table.
    for (const char* bad : {
             R"({"command":"resume","handledAt":"2024-03-05T14:07:09Z","id":"R2","result":"done"})",
             R"({"command":"resume","handledAt":"2024-03-05T14:07:09Z","id":"R2"})",
             R"({"command":"rewind","handledAt":"2024-03-05T14:07:09Z","id":"R2","result":"rejected"})",
         }) {
        EXPECT_THROW(AurenJSON::decode<ControlAck>(bad), JSONDecodingError) << bad;
    }
}

}  // namespace ControlAckTests
}  // namespace auren
