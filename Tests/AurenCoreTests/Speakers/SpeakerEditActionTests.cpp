/*
 * Tests the JSON form of the speaker edit actions. An action wraps one payload type, and its text
 * is an object whose single key names the case. The first test runs a table of payloads in both
 * directions, and the second covers input with no case, several cases or a broken payload. Unknown
 * keys are tolerated only beside exactly one known case.
 */
#include <gtest/gtest.h>

#include <optional>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SpeakerEditActionTests {

using testsupport::decodeFailure;
using testsupport::kOneKey;
using Action = SpeakerEditAction;

TEST(SpeakerEditAction, EachCaseWritesItsPayloadAndReadsBack) {
    struct Case {
        Action action;
        const char* text;
    };
    // The inner braces build the payload and the outer ones wrap it in an Action. Cases with an
    // optional member appear both with and without it; an unset one loses its key, while empty
    // turn lists are still written.
    const Case cases[] = {
        {{Action::Rename{"S1", "Ada"}}, R"({"rename":{"name":"Ada","speakerID":"S1"}})"},
        {{Action::Rename{"S1", std::nullopt}}, R"({"rename":{"speakerID":"S1"}})"},
        {{Action::LinkProfile{"S1", "P1"}}, R"({"linkProfile":{"profileID":"P1","speakerID":"S1"}})"},
        {{Action::RejectProfile{"S1", "P1"}}, R"({"rejectProfile":{"profileID":"P1","speakerID":"S1"}})"},
        {{Action::Merge{"S2", "S1"}}, R"({"merge":{"from":"S2","into":"S1"}})"},
        {{Action::ReassignTurns{{"T1", "T2"}, "S3"}}, R"({"reassignTurns":{"to":"S3","turnIDs":["T1","T2"]}})"},
        {{Action::ReassignTurns{{}, std::nullopt}}, R"({"reassignTurns":{"turnIDs":[]}})"},
        {{Action::SplitTurn{"T4", {"seg-2", 3}}}, R"({"splitTurn":{"at":{"segmentID":"seg-2","word":3},"turnID":"T4"}})"},
        {{Action::NewSpeaker{"user:1", "Bo", {"T5"}}}, R"({"newSpeaker":{"name":"Bo","speakerID":"user:1","turnIDs":["T5"]}})"},
        {{Action::NewSpeaker{"user:1", std::nullopt, {}}}, R"({"newSpeaker":{"speakerID":"user:1","turnIDs":[]}})"},
        {{Action::ExcludeFromEnrollment{{"T6"}}}, R"({"excludeFromEnrollment":{"turnIDs":["T6"]}})"},
        {{Action::Revert{"E1"}}, R"({"revert":{"editID":"E1"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AurenJSON::encode(c.action, false), c.text);
        EXPECT_EQ(AurenJSON::decode<Action>(c.text), c.action) << c.text;
    }
    // A null name means the same as no name, so both spellings read as a rename without a new
    // name.
    EXPECT_EQ(AurenJSON::decode<Action>(R"({"rename":{"name":null,"speakerID":"S1"}})"),
              (Action{Action::Rename{"S1", std::nullopt}}));
    // Both payloads hold the same two strings, so the comparison has to include which case is
    // held.
    EXPECT_NE((Action{Action::LinkProfile{"S1", "P1"}}), (Action{Action::RejectProfile{"S1", "P1"}}));
}

TEST(SpeakerEditAction, NeedsExactlyOneKnownCase) {
    struct Case {
        const char* text;
        const char* failure;
    };
    // An unknown key does not count as a case: recolour alone leaves zero known keys and fails,
    // but next to revert it leaves one and decodes. Payload errors carry the full path, down to
    // splitTurn.at.word.
    const Case cases[] = {
        {R"({"merge":{"from":"a","into":"b"},"rename":{"speakerID":"S1"}})", kOneKey},
        {R"({"recolour":{"speakerID":"S1"}})", kOneKey},
        {R"({})", kOneKey},
        {R"({"revert":{"editID":"E1"},"recolour":{}})", "decoded"},
        {R"({"revert":"E1"})", "revert: expected an object"},
        {R"({"merge":{"from":"a"}})", "merge.into: missing"},
        {R"({"splitTurn":{"at":{"segmentID":"s","word":1.5},"turnID":"T1"}})", "splitTurn.at.word: expected a whole number"},
        {R"({"reassignTurns":{"turnIDs":"T1"}})", "reassignTurns.turnIDs: expected an array"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeFailure<Action>(c.text), c.failure) << c.text;
    // The table shows only that this input decodes; here the result must also be the revert, with
    // the unknown key dropped.
    EXPECT_EQ(AurenJSON::decode<Action>(R"({"revert":{"editID":"E1"},"recolour":{}})"), (Action{Action::Revert{"E1"}}));
}

}  // namespace SpeakerEditActionTests
}  // namespace auren
