/*
 * Pins the JSON form of a control request: which keys are written, how large its clock value may
 * be and what decoding refuses. The tests start from one valid stop request and change a copy of
 * it, so a failure points at the changed field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Recorder/ControlRequest.hpp"

namespace auren {
namespace ControlRequestTests {

using nlohmann::json;

ControlRequest stopRequest() {
    return ControlRequest{.id = "11111111-2222-4333-8444-555555555555",
                          .sessionID = "0A1B2C3D-0000-4000-8000-00000000000A",
                          .command = ControlCommand::stop,
                          .createdAt = dateFromUnixSeconds(1'709'647'629),
                          .sender = "cli"};
}

// schemaVersion is not set by stopRequest() yet is among the keys, so it comes from the type's
// default. The unset label and sentAtNanos must leave no key behind, not even a null.
TEST(ControlRequest, WithoutLabelAndClockItHasExactlySixKeys) {
    const auto request = stopRequest();
    const json encoded = request;
    std::vector<std::string> keys;
    for (const auto& [key, _] : encoded.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"command", "createdAt", "id", "schemaVersion", "sender", "sessionID"}));
    EXPECT_EQ(AurenJSON::decode<ControlRequest>(AurenJSON::encode(request, true)), request);
}

TEST(ControlRequest, LabelAndTheFullUnsignedClockRangeRoundTrip) {
    auto request = stopRequest();
    request.command = ControlCommand::marker;
    request.label = "Decision: ship it";
    // This is 2^64 - 1, the largest unsigned 64-bit value. A signed integer cannot hold it and a
    // double would round it to 2^64, so the digits are also looked for in the text.
    request.sentAtNanos = 18446744073709551615ull;
    const auto text = AurenJSON::encode(request, false);
    EXPECT_NE(text.find(R"("sentAtNanos":18446744073709551615)"), std::string::npos);
    EXPECT_EQ(AurenJSON::decode<ControlRequest>(text), request);
}

TEST(ControlRequest, DecodingFailsOnUnknownCommandsAndBadValues) {
    const json valid = stopRequest();
    struct Case {
        const char* key;
        json value;  // null: remove the key
    };
    // Command strings match by exact case, so "Stop" fails although "stop" is valid. A boolean
    // does not pass for the schemaVersion number.
    const Case cases[] = {
        {"command", "restart"}, {"command", "Stop"},      {"command", ""},       {"command", 1},
        {"command", nullptr},   {"sender", nullptr},      {"createdAt", nullptr}, {"sentAtNanos", -1},
        {"sentAtNanos", 1.5},   {"schemaVersion", true},  {"label", 7},
    };
    for (const auto& c : cases) {
        auto document = valid;
        if (c.value.is_null()) {
            document.erase(c.key);
        } else {
            document[c.key] = c.value;
        }
        EXPECT_THROW(JSONReader(document).decode<ControlRequest>(), JSONDecodingError) << c.key << " " << c.value;
    }
    // The counterpart to the failures above: the raw string of each listed command must decode to
    // that same command.
    for (const auto command : allCases<ControlCommand>()) {
        auto document = valid;
        document["command"] = std::string(command.rawValue);
        EXPECT_EQ(JSONReader(document).decode<ControlRequest>().command, command.value);
    }
}

}  // namespace ControlRequestTests
}  // namespace auren
