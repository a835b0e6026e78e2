#include <gtest/gtest.h>

#include "AurenCore/People/SpeakerProfile.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace {

using namespace std::chrono;
using testsupport::decodeFailure;

const Date kCreated = sys_days{2024y / May / 1} + 9h;

VoiceprintSample sample() {
    return {"SAMPLE-1", "SESSION-1", "Budget review", {"S1", "S2"}, 12.0, FloatVector{{1.0F, 0.5F, 0.25F}},
            RecordingCondition::room, false, 1, kCreated + 1h, std::nullopt, std::nullopt};
}

SpeakerProfile person() {
    return {"P-1", "Ada Lovelace", kCreated, std::nullopt, true, EmbeddingModelID{"m", "r"}, true, {sample()}};
}

TEST(RecordingCondition, OnlyTheSystemTrackIsACall) {
    EXPECT_EQ(recordingCondition("system"), RecordingCondition::call);
    for (const char* track : {"mic", "System", "mic+system", ""}) EXPECT_EQ(recordingCondition(track), RecordingCondition::room) << track;
    EXPECT_EQ(fromRawValue<RecordingCondition>("call"), RecordingCondition::call);
    EXPECT_FALSE(fromRawValue<RecordingCondition>("Room"));
}

TEST(VoiceprintSample, OptionalStampsAreOmittedAndEverythingElseRequired) {
    const auto s = sample();
    const json written = AurenJSON::parse(AurenJSON::encode(s, false));
    EXPECT_FALSE(written.contains("generation"));
    EXPECT_FALSE(written.contains("inputDigest"));
    EXPECT_EQ(written["condition"], "room");
    EXPECT_EQ(testsupport::roundTrip(s), s);

    auto stamped = s;
    stamped.generation = "RUN-1:512";
    stamped.inputDigest = "abc";
    EXPECT_EQ(testsupport::roundTrip(stamped), stamped);

    for (const char* key : {"weak", "droppedOutlierTurns", "embedding", "speakerIDs"}) {
        json missing = written;
        missing.erase(key);
        EXPECT_EQ(decodeFailure<VoiceprintSample>(missing.dump()), std::string(key) + ": missing");
    }
    for (const char* condition : {"Room", "CALL", "phone"}) {
        json bad = written;
        bad["condition"] = condition;
        EXPECT_NE(decodeFailure<VoiceprintSample>(bad.dump()), "decoded") << condition;
    }

    auto later = s;
    later.addedAt += seconds(1);
    EXPECT_NE(s, later);
}

TEST(VoiceprintSample, DescriptionShowsIdsCountsAndFlagsOnly) {
    const auto s = sample();
    EXPECT_EQ(s.description(),
              "VoiceprintSample(id: SAMPLE-1, sessionID: SESSION-1, speakers: 2, speechSeconds: 12.0, "
              "condition: room, weak: false, dimension: 3)");
    EXPECT_EQ(s.description().find("Budget"), std::string::npos);
    const auto fields = s.debugFields();
    ASSERT_EQ(fields.size(), 6U);
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"speechSeconds", "12.0"}));
}

TEST(SpeakerProfile, LastUseDefaultsToCreation) {
    EXPECT_EQ(person().lastUsedAt, kCreated);
    const SpeakerProfile used{"P-2", "Bo", kCreated, kCreated + 24h, false, std::nullopt, true, {}};
    EXPECT_EQ(used.lastUsedAt, kCreated + 24h);
}

TEST(SpeakerProfile, OptionalKeysAndRequiredKeys) {
    const SpeakerProfile bare{"P-2", "Bo", kCreated, std::nullopt, false, std::nullopt, true, {}};
    const json written = AurenJSON::parse(AurenJSON::encode(bare, false));
    EXPECT_FALSE(written.contains("embeddingModel"));
    EXPECT_FALSE(written.contains("provisional"));
    EXPECT_EQ(written["samples"], json::array());
    EXPECT_EQ(testsupport::roundTrip(bare), bare);

    auto notProvisional = bare;
    notProvisional.provisional = false;
    EXPECT_EQ(AurenJSON::parse(AurenJSON::encode(notProvisional, false))["provisional"], false);
    EXPECT_EQ(testsupport::roundTrip(notProvisional), notProvisional);
    EXPECT_EQ(testsupport::roundTrip(person()), person());

    for (const char* key : {"lastUsedAt", "isSelf", "recognitionEnabled", "samples"}) {
        json missing = written;
        missing.erase(key);
        EXPECT_EQ(decodeFailure<SpeakerProfile>(missing.dump()), std::string(key) + ": missing");
    }
}

TEST(SpeakerProfile, DescriptionHidesTheName) {
    const auto p = person();
    EXPECT_EQ(p.description(), "SpeakerProfile(id: P-1, isSelf: true, samples: 1, recognitionEnabled: true)");
    EXPECT_EQ(p.debugFields().size(), 4U);
}

}  // namespace
}  // namespace auren
