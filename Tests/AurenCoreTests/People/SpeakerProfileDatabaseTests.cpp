/*
 * Exercises the speaker profile database as a value: its JSON form, its counts and queries, and
 * two clean-up steps that compare an edited copy with the state before the edit. Many tests take
 * one calibrated database, copy it, change the copy and pass the original in for comparison. One
 * step drops a calibration when the samples behind it changed, the other takes the provisional
 * mark off people who changed. Both run after the edit and need the earlier value still at hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SpeakerProfileDatabaseTests {

using nlohmann::json;

using namespace std::chrono;
using testsupport::decodeFailure;
using Database = SpeakerProfileDatabase;

const Date kCreated = sys_days{2024y / May / 1} + 9h;
const Date kNow = sys_days{2024y / June / 2} + 12h;
const EmbeddingModelID kModel{"m", "r1"};
const RecognitionThresholds kThresholds{0.3, 0.1, 0.5, 20};

// Samples built from the same arguments are equal, since all other fields are constant. The
// default embedding has two values, which is the dimension of 2 seen in the calibration
// description.
VoiceprintSample sample(std::string id, std::string session, std::vector<float> embedding = {1.0F, 0.0F}) {
    return {std::move(id), std::move(session), "Meeting", {"S1"}, 30.0, FloatVector{std::move(embedding)},
            RecordingCondition::room, false, 0, kCreated, std::nullopt, std::nullopt};
}

SpeakerProfile person(std::string id, std::vector<VoiceprintSample> samples, std::optional<bool> provisional = {}) {
    // The name must be built first, because the next statement moves the id away.
    std::string name = "Name " + id;
    return {std::move(id), std::move(name), kCreated, std::nullopt, false, kModel, true, std::move(samples), provisional};
}

// Three samples over two sessions: A has one from s1 and one from s2, B has one from s1.
Database calibrated() {
    return {1, true, kThresholds, kModel,
            {person("A", {sample("a1", "s1"), sample("a2", "s2")}), person("B", {sample("b1", "s1")})},
            std::nullopt, std::nullopt, std::nullopt};
}

TEST(SpeakerProfileDatabase, EmptyDatabaseReadsAndWritesWithoutOptionalKeys) {
    // The keys stand in sorted order without spaces, so the compact encoder output can be compared
    // with this text character for character.
    const auto text = R"({"profiles":[],"rememberVoices":true,"schemaVersion":1})";
    const auto database = AurenJSON::decode<Database>(text);
    EXPECT_EQ(database, Database::empty());
    EXPECT_EQ(AurenJSON::encode(database, false), text);
    EXPECT_EQ(database.description(),
              "SpeakerProfileDatabase(rememberVoices: true, calibrated: false, profiles: 0, samples: 0)");
    EXPECT_EQ(database.sampleCount(), 0U);
    EXPECT_TRUE(database.sampleSessionIDs().empty());

    EXPECT_EQ(decodeFailure<Database>(R"({"profiles":[],"schemaVersion":1})"), "rememberVoices: missing");
    EXPECT_EQ(decodeFailure<Database>(R"({"rememberVoices":true,"schemaVersion":1})"), "profiles: missing");
}

TEST(SpeakerProfileDatabase, FullDatabaseRoundTrips) {
    auto database = calibrated();
    // Fills the optional fields that the helper leaves empty, so the round trip covers them as
    // well.
    database.forgetEpoch = 3;
    database.mergedInto = std::map<std::string, std::string>{{"C", "A"}};
    database.calibrationResetAt = kNow;
    database.profiles[1].provisional = true;
    const auto text = AurenJSON::encode(database, true);
    EXPECT_EQ(AurenJSON::decode<Database>(text), database);
    EXPECT_EQ(database.description(),
              "SpeakerProfileDatabase(rememberVoices: true, calibrated: true, profiles: 2, samples: 3)");
    EXPECT_NE(text.find("Name A"), std::string::npos);  // names are stored; only descriptions hide them
    EXPECT_EQ(database.description().find("Name"), std::string::npos);
}

TEST(SpeakerProfileDatabase, CalibratedThresholdsOnlyForTheExactModel) {
    const auto database = calibrated();
    EXPECT_EQ(database.calibratedThresholdsFor(kModel), kThresholds);
    // Thresholds apply to the model they were set for. No model, or one that differs in its second
    // part alone, gets none.
    EXPECT_FALSE(database.calibratedThresholdsFor(std::nullopt));
    EXPECT_FALSE(database.calibratedThresholdsFor(EmbeddingModelID{"m", "r2"}));
    EXPECT_TRUE(database.isCalibrated());

    // The thresholds are still there, but without their model the database does not count as
    // calibrated.
    auto withoutModel = database;
    withoutModel.calibratedModel.reset();
    EXPECT_FALSE(withoutModel.isCalibrated());
}

TEST(SpeakerProfileDatabase, Queries) {
    const auto database = calibrated();
    EXPECT_EQ(database.sampleCount(), 3U);
    // Session s1 occurs under both people and is reported once.
    EXPECT_EQ(database.sampleSessionIDs(), (std::set<std::string>{"s1", "s2"}));
    const auto population = database.calibrationPopulation();
    ASSERT_EQ(population.size(), 3U);
    // The description gives ids and the length of the vector, not its values.
    EXPECT_EQ(population.begin()->description(), "CalibrationSample(profileID: A, sampleID: a1, sessionID: s1, dimension: 2)");
}

// What counts is which samples each person has, their vectors and the person's model. Names,
// flags, speech seconds and order do not count. If the calibration itself was replaced in the same
// edit, it is taken as new and stays.
TEST(SpeakerProfileDatabase, CalibrationResetsOnlyWhenTheSamplesChange) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*change)(Database&);
        bool resets;
    };
    const Case cases[] = {
        {"rename a person", [](Database& d) { d.profiles[0].displayName = "Other"; }, false},
        {"change flags and seconds",
         [](Database& d) {
             d.profiles[0].recognitionEnabled = false;
             d.profiles[0].samples[0].speechSeconds = 99;
             d.profiles[0].samples[0].weak = true;
         },
         false},
        {"reorder people and samples",
         [](Database& d) {
             // After this reversal index 1 is A, the person with two samples, so the next line
             // really changes an order.
             std::reverse(d.profiles.begin(), d.profiles.end());
             std::reverse(d.profiles[1].samples.begin(), d.profiles[1].samples.end());
         },
         false},
        {"add a sample", [](Database& d) { d.profiles[1].samples.push_back(sample("b2", "s3")); }, true},
        {"remove a sample", [](Database& d) { d.profiles[0].samples.pop_back(); }, true},
        {"move a sample",
         [](Database& d) {
             // The database still holds the same three samples, but a2 now belongs to B, and the
             // owner is part of the comparison.
             d.profiles[1].samples.push_back(d.profiles[0].samples.back());
             d.profiles[0].samples.pop_back();
         },
         true},
        {"re-embed a sample", [](Database& d) { d.profiles[0].samples[0].embedding.values[1] = 0.5F; }, true},
        {"change a person's model", [](Database& d) { d.profiles[0].embeddingModel = EmbeddingModelID{"m", "r2"}; },
         true},
        {"recalibrate while adding a sample",
         [](Database& d) {
             // The sample set grows, yet the thresholds differ from the earlier ones too, so they
             // are kept.
             d.profiles[1].samples.push_back(sample("b2", "s3"));
             d.calibratedThresholds = RecognitionThresholds{0.2, 0.1, 0.4, 20};
         },
         false},
        {"new model while adding a sample",
         [](Database& d) {
             // Here the thresholds stay equal and the model alone differs, which is enough to
             // count as a new calibration.
             d.profiles[1].samples.push_back(sample("b2", "s3"));
             d.calibratedModel = EmbeddingModelID{"m", "r2"};
         },
         false},
    };
    for (const auto& c : cases) {
        const auto before = calibrated();
        auto after = before;
        c.change(after);
        // Taken after the edit and before the reset call, so that an answer of false can be shown
        // to leave the edited database as it was.
        const auto changed = after;
        EXPECT_EQ(after.resetCalibrationIfSamplesChanged(before, kNow), c.resets) << c.name;
        if (c.resets) {
            EXPECT_FALSE(after.calibratedThresholds) << c.name;
            EXPECT_FALSE(after.calibratedModel) << c.name;
            EXPECT_EQ(after.calibrationResetAt, kNow) << c.name;
        } else {
            EXPECT_EQ(after, changed) << c.name;
        }
    }
}

TEST(SpeakerProfileDatabase, AnUncalibratedDatabaseIsNeverReset) {
    auto before = calibrated();
    before.calibratedThresholds.reset();
    before.calibratedModel.reset();
    // An earlier reset time is set on purpose: with no calibration left to drop, the call must not
    // replace it with the later time.
    before.calibrationResetAt = kCreated;
    auto after = before;
    after.profiles[0].samples.push_back(sample("a3", "s3"));
    EXPECT_FALSE(after.resetCalibrationIfSamplesChanged(before, kNow));
    EXPECT_EQ(after.calibrationResetAt, kCreated);
}

TEST(SpeakerProfileDatabase, RenamingKeepsTheCalibrationAndAddingASampleResetsIt) {
    const auto before = calibrated();
    auto renamed = before;
    renamed.profiles[0].displayName = "Ada";
    EXPECT_FALSE(renamed.resetCalibrationIfSamplesChanged(before, kNow));
    EXPECT_TRUE(renamed.isCalibrated());
    EXPECT_FALSE(renamed.calibrationResetAt);

    auto grown = before;
    grown.profiles[0].samples.push_back(sample("a3", "s3"));
    EXPECT_TRUE(grown.resetCalibrationIfSamplesChanged(before, kNow));
    EXPECT_FALSE(grown.isCalibrated());
    EXPECT_EQ(grown.calibrationResetAt, kNow);
    // The dropped thresholds disappear from the JSON instead of being written as null, while the
    // time of the reset is stored.
    const json written = AurenJSON::parse(AurenJSON::encode(grown, false));
    EXPECT_FALSE(written.contains("calibratedThresholds"));
    EXPECT_EQ(written["calibrationResetAt"], "2024-06-02T12:00:00Z");
}

TEST(SpeakerProfileDatabase, ProvisionalMarkGoesOnlyWhenAnEarlierPersonChanged) {
    // P and Q carry the mark, R has an explicit false, and S and T have no value at all.
    Database before{1, true, std::nullopt, std::nullopt,
                    {person("P", {}, true), person("Q", {}, true), person("R", {}, false), person("S", {}),
                     person("T", {}, std::nullopt)},
                    std::nullopt, std::nullopt, std::nullopt};
    auto after = before;
    after.profiles[0].displayName = "Renamed";                    // P: changed, loses the mark
    after.profiles[1].lastUsedAt += hours(1);                      // Q: changed, loses the mark
    after.profiles[2].displayName = "Renamed";                    // R: not provisional, untouched
    // The mark itself has to be left out of the comparison; otherwise setting it would count as a
    // change and remove it again at once.
    after.profiles[4].provisional = true;                          // T: only the mark changed, keeps it
    after.profiles.push_back(person("N", {}, true));               // N: new, keeps the mark
    after.clearProvisionalOfChangedProfiles(before);

    // On an optional this checks that no value is held, not that a false is stored. R below is the
    // contrast: its stored false stays.
    EXPECT_FALSE(after.profiles[0].provisional);
    EXPECT_FALSE(after.profiles[1].provisional);
    EXPECT_EQ(after.profiles[2].provisional, false);
    EXPECT_FALSE(after.profiles[3].provisional);
    EXPECT_EQ(after.profiles[4].provisional, true);
    EXPECT_EQ(after.profiles[5].provisional, true);
    const json written = AurenJSON::parse(AurenJSON::encode(after, false));
    EXPECT_FALSE(written["profiles"][0].contains("provisional"));

    // Without an edit the marks on P and Q survive the call.
    auto unchanged = before;
    unchanged.clearProvisionalOfChangedProfiles(before);
    EXPECT_EQ(unchanged, before);

    // A new sample is a change to the person, just like a new name.
    auto sampled = before;
    sampled.profiles[0].samples.push_back(sample("p1", "s1"));
    sampled.clearProvisionalOfChangedProfiles(before);
    EXPECT_FALSE(sampled.profiles[0].provisional);
}

// Two people share the id P here, and the first in the earlier list is the one that counts.
TEST(SpeakerProfileDatabase, ProvisionalComparesWithTheFirstPersonOfARepeatedId) {
    auto first = person("P", {}, true);
    auto second = first;
    second.displayName = "Second";
    const Database before{1, true, std::nullopt, std::nullopt, {first, second}, std::nullopt, std::nullopt, std::nullopt};

    Database matchesFirst = before;
    matchesFirst.profiles = {first};
    matchesFirst.clearProvisionalOfChangedProfiles(before);
    EXPECT_EQ(matchesFirst.profiles[0].provisional, true);

    // This person equals the second entry of the earlier list exactly, yet loses the mark, because
    // the comparison is with the first entry, which has another name.
    Database matchesSecond = before;
    matchesSecond.profiles = {second};
    matchesSecond.clearProvisionalOfChangedProfiles(before);
    EXPECT_FALSE(matchesSecond.profiles[0].provisional);
}

}  // namespace SpeakerProfileDatabaseTests
}  // namespace auren
