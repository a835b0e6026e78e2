#include <gtest/gtest.h>

#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace {

using namespace std::chrono;
using testsupport::decodeFailure;
using Action = SpeakerEditAction;

constexpr const char* kOneKey = "Invalid number of keys found, expected one.";

TEST(SpeakerEditAction, EachCaseWritesItsPayloadAndReadsBack) {
    struct Case {
        Action action;
        const char* text;
    };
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
    EXPECT_EQ(AurenJSON::decode<Action>(R"({"rename":{"name":null,"speakerID":"S1"}})"),
              (Action{Action::Rename{"S1", std::nullopt}}));
    EXPECT_NE((Action{Action::LinkProfile{"S1", "P1"}}), (Action{Action::RejectProfile{"S1", "P1"}}));
}

TEST(SpeakerEditAction, NeedsExactlyOneKnownCase) {
    struct Case {
        const char* text;
        const char* failure;
    };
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
    EXPECT_EQ(AurenJSON::decode<Action>(R"({"revert":{"editID":"E1"},"recolour":{}})"), (Action{Action::Revert{"E1"}}));
}

SpeakerEdit sampleEdit() {
    return {1, "E1", "RUN-1", sys_days{2024y / May / 1} + 10h, "cli", {Action::Revert{"E0"}}, std::nullopt,
            std::nullopt};
}

TEST(SpeakerEdit, IsOneSortedLineWithOptionalKeysOmitted) {
    const auto edit = sampleEdit();
    const auto text = AurenJSON::line(edit);
    EXPECT_EQ(text, "{\"action\":{\"revert\":{\"editID\":\"E0\"}},\"at\":\"2024-05-01T10:00:00Z\","
                    "\"baseRunID\":\"RUN-1\",\"id\":\"E1\",\"schemaVersion\":1,\"source\":\"cli\"}\n");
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
    later.at += seconds(1);
    EXPECT_NE(edit, later);
    auto batched = edit;
    batched.batchID = "B1";
    EXPECT_NE(edit, batched);

    json withoutAction = edit;
    withoutAction.erase("action");
    EXPECT_EQ(decodeFailure<SpeakerEdit>(withoutAction.dump()), "action: missing");
}

}  // namespace
}  // namespace auren
