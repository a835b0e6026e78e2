/*
 * Checks the document that exporting the people store produces, from its exact text down to order,
 * optional parts and refusals. Most tests save a SpeakerProfileDatabase into a StoreFolder and
 * export from its store, so the data passes through the saved file before it is compared. Tests
 * that care about layout or stray keys work on the raw text, while the others parse it with
 * exported() and look at single entries. The calibration test needs no store and calls
 * PeopleExport::make directly. The export time is the fixed kNow throughout, so no expectation
 * depends on the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/PeopleStore/PeopleExport.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "Workspace/People/PeopleStoreFixture.hpp"

namespace auren {
namespace PeopleExportTests {

using namespace PeopleStoreFixture;
using nlohmann::json;

// 09:15:00.750 on the fixture's day: written as 09:15:00.
const Date kNow = at(15) + std::chrono::milliseconds{750};

// Parsing drops layout, so callers judge content only. They hold the result as const json, where
// operator[] does not add a missing key but requires it to exist.
json exported(const StoreFolder& folder, bool includeVoiceprints) {
    return AurenJSON::parse(VoiceProfileService::exportPeople(folder.store(), includeVoiceprints, kNow));
}

// Comparing the whole text pins the alphabetical key order, the two-space indent, the missing
// final newline and the values a store without a file yields, such as rememberVoices being true.
// Voiceprints are asked for, which changes nothing when there are no people.
TEST(PeopleExport, AnEmptyStoreIsADocumentWithoutPeople) {
    const StoreFolder folder;  // no file at all
    EXPECT_EQ(VoiceProfileService::exportPeople(folder.store(), true, kNow),
              "{\n"
              "  \"calibrated\": false,\n"
              "  \"exportedAt\": \"2025-03-04T09:15:00Z\",\n"
              "  \"format\": \"auren-people\",\n"
              "  \"people\": [],\n"
              "  \"rememberVoices\": true,\n"
              "  \"schemaVersion\": 1\n"
              "}");
    EXPECT_FALSE(std::filesystem::exists(folder.store().directory())) << "an export writes nothing";
}

// The flags, the condition and the outlier count are set by hand so that their written form shows
// up in the text. The stored recognitionEnabled is written under another key, "suggestions", so
// renaming either side breaks this comparison.
TEST(PeopleExport, APersonWithAVoiceprintIsWrittenWhole) {
    const StoreFolder folder;
    SpeakerProfileDatabase database;
    auto ada = person("p1", "Ada/Lovelace", at(2), {sample("s1", "M1", at(1), {1.0F, -0.5F})});
    ada.isSelf = true;
    ada.recognitionEnabled = true;
    ada.samples[0].condition = RecordingCondition::call;
    ada.samples[0].weak = true;
    ada.samples[0].droppedOutlierTurns = 2;
    database.profiles = {ada};
    folder.save(database);

    EXPECT_EQ(VoiceProfileService::exportPeople(folder.store(), true, kNow),
              R"({
  "calibrated": false,
  "exportedAt": "2025-03-04T09:15:00Z",
  "format": "auren-people",
  "people": [
    {
      "createdAt": "2025-03-04T09:00:00Z",
      "embeddingModel": {
        "id": "voice-model",
        "revision": "r1"
      },
      "id": "p1",
      "isSelf": true,
      "lastUsedAt": "2025-03-04T09:02:00Z",
      "name": "Ada/Lovelace",
      "samples": [
        {
          "addedAt": "2025-03-04T09:01:00Z",
          "condition": "call",
          "droppedOutlierTurns": 2,
          "embedding": "AACAPwAAAL8=",
          "id": "s1",
          "sessionID": "M1",
          "sessionName": "Weekly sync",
          "speakerIDs": [
            "S1"
          ],
          "speechSeconds": 42.5,
          "weak": true
        }
      ],
      "suggestions": true
    }
  ],
  "rememberVoices": true,
  "schemaVersion": 1
})");
}

// Ann has two samples, Bo one and Cy none, so each pass must meet 2 + 1 + 0 = 3 samples.
TEST(PeopleExport, VoiceprintsAreWrittenForEverySampleOnlyWhenAsked) {
    const StoreFolder folder;
    SpeakerProfileDatabase database;
    database.profiles = {person("a", "Ann", at(1), {sample("a1", "M1"), sample("a2", "M2")}),
                         person("b", "Bo", at(0), {sample("b1", "M1")}), person("c", "Cy", at(0))};
    folder.save(database);

    for (const bool include : {false, true}) {
        int samples = 0;
        const json document = exported(folder, include);
        for (const auto& entry : document["people"]) {
            for (const auto& written : entry["samples"]) {
                ++samples;
                EXPECT_EQ(written.contains("embedding"), include) << written["id"];
            }
        }
        // Without this count the loops would pass unnoticed on an export that lost its samples.
        EXPECT_EQ(samples, 3);
    }
    const json people = exported(folder, false)["people"];
    // Stops the test before people[2] is read from a shorter array.
    ASSERT_EQ(people.size(), 3U);
    EXPECT_EQ(people[2]["id"], "c");
    EXPECT_FALSE(people[2].contains("embeddingModel")) << "a person without a model";
    // A person without samples still gets the key, with an empty array, whereas the model key is
    // left out altogether.
    EXPECT_EQ(people[2]["samples"], json::array());
}

// Newest was used last, at minute 3, and leads. Beta and alpha tie at minute 0, so the name
// decides without regard to case, although Beta is stored first. The samples were added at minutes
// 9, 1 and 5 and keep that order, so sorting them by time would fail here.
TEST(PeopleExport, PeopleComeInDisplayOrderAndSamplesInStoreOrder) {
    const StoreFolder folder;
    SpeakerProfileDatabase database;
    database.profiles = {person("b", "Beta", at(0)),
                         person("a", "alpha", at(0),
                                {sample("late", "M1", at(9)), sample("early", "M2", at(1)), sample("mid", "M3", at(5))}),
                         person("n", "Newest", at(3))};
    folder.save(database);

    const json people = exported(folder, false)["people"];
    std::vector<std::string> ids;
    for (const auto& entry : people) ids.push_back(entry["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"n", "a", "b"}));
    std::vector<std::string> samples;
    for (const auto& written : people[1]["samples"]) samples.push_back(written["id"]);
    EXPECT_EQ(samples, (std::vector<std::string>{"late", "early", "mid"}));
}

// Six of the fields searched for are filled in first, so their absence comes from the export and
// not from an empty database.
TEST(PeopleExport, TheStoresBookkeepingStaysOut) {
    const StoreFolder folder;
    SpeakerProfileDatabase database;
    auto ann = person("a", "Ann", at(0), {sample("a1", "M1")});
    ann.samples[0].generation = "run-1:120";
    ann.samples[0].inputDigest = "digest-1";
    ann.provisional = true;
    database.profiles = {ann};
    database.forgetEpoch = 3;
    database.mergedInto = std::map<std::string, std::string>{{"old", "a"}};
    database.calibrationResetAt = at(4);
    folder.save(database);

    const std::string text = VoiceProfileService::exportPeople(folder.store(), true, kNow);
    for (const char* key : {"generation", "inputDigest", "provisional", "forgetEpoch", "mergedInto",
                            "calibrationResetAt", "calibratedThresholds", "calibratedModel"}) {
        // The search covers the raw text at any depth. The exported key "calibrated" does not trip
        // it, because the names searched for are longer.
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    }
}

// Both optionals must be present for the flag to be true; either one alone gives false.
TEST(PeopleExport, CalibratedOnlyWithThresholdsForTheStoredModel) {
    const RecognitionThresholds thresholds{0.3, 0.1, 0.5, 20};
    struct Case {
        const char* name;
        std::optional<RecognitionThresholds> thresholds;
        std::optional<EmbeddingModelID> model;
        bool calibrated;
    };
    const std::vector<Case> cases{
        {"thresholds and model", thresholds, kModel, true},
        {"thresholds without a model", thresholds, std::nullopt, false},
        {"a model without thresholds", std::nullopt, kModel, false},
        {"neither", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SpeakerProfileDatabase database;
        database.calibratedThresholds = c.thresholds;
        database.calibratedModel = c.model;
        EXPECT_EQ(PeopleExport::make(database, {}, false, kNow).calibrated, c.calibrated) << c.name;
    }
}

// The file is well-formed JSON, but its schemaVersion is 2 where the export tests above show 1.
TEST(PeopleExport, AStoreThatCannotBeReadIsRefusedWithItsOwnError) {
    const StoreFolder folder;
    folder.write("profiles.json", R"({"schemaVersion": 2, "rememberVoices": true, "profiles": []})");
    const auto refusal =
        testsupport::errorOf([&] { VoiceProfileService::exportPeople(folder.store(), false, kNow); });
    // Loading the same folder directly supplies the expected error, so the test keeps holding when
    // the store rewords its message, and fails if the export wraps or replaces it.
    const auto load = testsupport::errorOf([&] { folder.store().load(); });
    ASSERT_TRUE(refusal.has_value());
    ASSERT_TRUE(load.has_value());
    EXPECT_EQ(refusal->kind(), load->kind());
    EXPECT_STREQ(refusal->what(), load->what());
}

}  // namespace PeopleExportTests
}  // namespace auren
