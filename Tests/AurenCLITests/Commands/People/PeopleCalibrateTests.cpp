/*
 * Runs `murmel people calibrate` on small stores of voice samples and compares its report, its
 * errors and the saved thresholds with values worked out by hand. Two-number voiceprints make the
 * distances easy to check: sample() builds them, knownPerson groups them into people, and
 * PeopleToolHome saves them where the tool looks. The tests then run the command with or without
 * --apply. Snapshots of the store's files, taken before a run, show that a plain or refused run
 * writes nothing.
 */
#include "AurenCLI/Commands/People/PeopleCalibrate.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Commands/People/PeopleToolHome.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace PeopleCalibrateTests {

using testsupport::knownPerson;
using testsupport::PeopleToolHome;
using testsupport::ToolRun;

// Voiceprints whose cosine distances are exact: from (1, 0) to (4, 3) 0.2,
// to (3, 4) 0.4, to (0, 1) 1 and to (-1, 0) 2; from (4, 3) to (3, 4) 0.04,
// to (0, 1) 0.4 and to (-1, 0) 1.8; from (3, 4) to (0, 1) 0.2.
VoiceprintSample sample(const std::string& id, const std::string& meeting, float x, float y) {
    VoiceprintSample value = testsupport::voiceSample(id, meeting);
    // Cosine distance ignores length, so whole numbers will do: (1, 0) to (4, 3) is 1 - 4/5 = 0.2,
    // and (4, 3) to (3, 4) is 1 - 24/25 = 0.04.
    value.embedding = FloatVector{{x, y}};
    return value;
}

// The whole report when there are no samples: the table is left out, not printed empty.
const std::string nothing = "Meetings with voice samples: 0 \u00B7 people with samples from 2 or more meetings: 0\n";
const std::string autoNames = "New meetings name clear matches automatically, shown as \"Jim (auto)\".\n";

// Ann in M1 (1, 0) and M2 (4, 3); Bo in M2 (0, 1) and M3 (-1, 0): three
// meetings, both people repeated.
//   Same person [0.2, 1]: min 0.2; 5 % at 0.05 -> 0.2 + 0.05 * 0.8 = 0.24;
//   median 0.6; 95 % -> 0.2 + 0.95 * 0.8 = 0.96; max 1.
//   Different people: (1, 0)-(0, 1) 1, (1, 0)-(-1, 0) 2, (4, 3)-(0, 1) 0.4,
//   (4, 3)-(-1, 0) 1.8: [0.4, 1, 1.8, 2]: min 0.4; 5 % at 0.15 ->
//   0.4 + 0.15 * 0.6 = 0.49; median at 1.5 -> 1.4; 95 % at 2.85 ->
//   1.8 + 0.85 * 0.2 = 1.97; max 2.
//   Both thresholds at index floor(0.04) = floor(0.2) = 0: half the
//   smallest, 0.2.
std::vector<SpeakerProfile> twoRepeatedPeople() {
    // Four samples but three meetings, as M2 holds both people. With two repeated people this is
    // the least that --apply accepts.
    return {knownPerson("P1", "Ann", {sample("a1", "M1", 1, 0), sample("a2", "M2", 4, 3)}),
            knownPerson("P2", "Bo", {sample("b1", "M2", 0, 1), sample("b2", "M3", -1, 0)})};
}

TEST(PeopleCalibrate, AnEmptyStoreHasOneLineAndCannotBeApplied) {
    const PeopleToolHome home;
    const ToolRun run = home.people({"calibrate"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, nothing);
    EXPECT_EQ(run.err, "");
    // Reading a store that does not exist must not create one.
    EXPECT_TRUE(home.storeFiles().empty());

    // Now the store exists, but a person without samples adds to neither count, so the report is
    // the same as for no store.
    home.save({knownPerson("P1", "Ann")});  // nobody with samples
    const auto files = home.storeFiles();
    const ToolRun applied = home.people({"calibrate", "--apply"});
    EXPECT_EQ(applied.status, 1);
    // The report is still printed when applying is refused; only the reason goes to the error
    // stream.
    EXPECT_EQ(applied.out, nothing);
    EXPECT_EQ(applied.err,
              "Error: Calibration needs voice samples from at least 3 meetings and at least 2 people with samples "
              "from 2 or more meetings; there are 0 and 0.\n");
    EXPECT_EQ(home.storeFiles(), files);
}

TEST(PeopleCalibrate, TwoRepeatedPeopleGiveTheThresholdsWhichApplyStores) {
    const PeopleToolHome home;
    home.save(twoRepeatedPeople());
    // Same person compares Ann's two samples with each other and Bo's two with each other, giving
    // 2 distances; different people compares 2 by 2 samples, giving 4.
    const std::string report =
        "Meetings with voice samples: 3 \u00B7 people with samples from 2 or more meetings: 2\n"
        "  Pairs             Count    Min  5th pct  Median  95th pct    Max\n"
        "  Same person           2  0.200    0.240   0.600     0.960  1.000\n"
        "  Different people      4  0.400    0.490   1.400     1.970  2.000\n"
        "Thresholds: automatic names at distance \u2264 0.200, suggestions \u2264 0.200.\n";
    const auto files = home.storeFiles();
    const ToolRun run = home.people({"calibrate"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(home.storeFiles(), files) << "nothing is written without --apply";
    EXPECT_FALSE(home.load().isCalibrated());

    const ToolRun applied = home.people({"calibrate", "--apply"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    // Applying prints the same report first and then confirms, so the thresholds appear twice.
    EXPECT_EQ(applied.out,
              report + "Saved thresholds: automatic names at distance \u2264 0.200, suggestions \u2264 0.200.\n" +
                  autoNames);
    EXPECT_EQ(applied.err, "");
    const SpeakerProfileDatabase saved = home.load();
    ASSERT_TRUE(saved.calibratedThresholds.has_value());
    // Allows for rounding, since 0.2 comes from halving a computed cosine distance.
    EXPECT_DOUBLE_EQ(saved.calibratedThresholds->likelyMaxDistance, 0.2);
    EXPECT_DOUBLE_EQ(saved.calibratedThresholds->possibleMaxDistance, 0.2);
    // The model is saved with the thresholds, because distances mean something only within the
    // model that made the voiceprints.
    EXPECT_EQ(saved.calibratedModel, testsupport::peopleModel);
}

// Twenty is the smallest number of pairs at which the two indexes part: with 19, the suggestion
// index floor(0.95) would still be 0, and both thresholds would be half the smallest distance.
TEST(PeopleCalibrate, TwentyDifferentPersonPairsSetTheTwoThresholdsApart) {
    // Ann in M1 (1, 0) and M2..M4 (0, 1); Bo in M1 (4, 3) and M2..M5
    // (-1, 0). Different people (4 x 5): 0.2 once, 0.4 three times, 2 four
    // times, 1 twelve times. Automatic names: index floor(0.2) = 0, half of
    // 0.2; suggestions: index floor(1.0) = 1, midway between 0.2 and 0.4.
    const PeopleToolHome home;
    std::vector<VoiceprintSample> ann{sample("a1", "M1", 1, 0)};
    std::vector<VoiceprintSample> bo{sample("b1", "M1", 4, 3)};
    // Adds Ann's three samples in M2 to M4; the next line adds Bo's four in M2 to M5. With the
    // first ones that makes 4 and 5 samples, so 20 pairs.
    for (int i = 2; i <= 4; ++i) ann.push_back(sample("a" + std::to_string(i), "M" + std::to_string(i), 0, 1));
    for (int i = 2; i <= 5; ++i) bo.push_back(sample("b" + std::to_string(i), "M" + std::to_string(i), -1, 0));
    home.save({knownPerson("P1", "Ann", ann), knownPerson("P2", "Bo", bo)});
    const ToolRun run = home.people({"calibrate", "--apply"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = testsupport::linesOf(run.out);
    // The count line, the headings, two rows, the thresholds, their confirmation and the note on
    // automatic names.
    ASSERT_EQ(lines.size(), 7U) << run.out;
    EXPECT_EQ(lines[0], "Meetings with voice samples: 5 \u00B7 people with samples from 2 or more meetings: 2");
    // rfind with position 0 tests for a prefix, so only the count and the minimum are fixed here.
    EXPECT_EQ(lines[3].rfind("  Different people     20  0.200", 0), 0U) << lines[3];
    // Half of 0.2 is 0.1, and midway between 0.2 and 0.4 is 0.3.
    EXPECT_EQ(lines[4], "Thresholds: automatic names at distance \u2264 0.100, suggestions \u2264 0.300.");
    EXPECT_EQ(lines[5], "Saved thresholds: automatic names at distance \u2264 0.100, suggestions \u2264 0.300.");
    const SpeakerProfileDatabase saved = home.load();
    ASSERT_TRUE(saved.calibratedThresholds.has_value());
    EXPECT_DOUBLE_EQ(saved.calibratedThresholds->likelyMaxDistance, 0.1);
    EXPECT_DOUBLE_EQ(saved.calibratedThresholds->possibleMaxDistance, 0.3);
}

TEST(PeopleCalibrate, OnePersonHasNoDifferentPeopleAndOneDistanceFillsEveryColumn) {
    const PeopleToolHome home;
    // Four meetings; same person: 0.2, 0.4, 1, 0.04, 0.4, 0.2 ->
    // [0.04, 0.2, 0.2, 0.4, 0.4, 1]: 5 % at 0.25 -> 0.08; median at 2.5 -> 0.3;
    // 95 % at 4.75 -> 0.4 + 0.75 * 0.6 = 0.85.
    home.save({knownPerson("P1", "Ann",
                           {sample("a1", "M1", 1, 0), sample("a2", "M2", 4, 3), sample("a3", "M3", 3, 4),
                            sample("a4", "M4", 0, 1)})});
    // Four samples of one person make 4 * 3 / 2 = 6 pairs. A row without distances shows dashes,
    // and no thresholds line follows.
    const std::string report =
        "Meetings with voice samples: 4 \u00B7 people with samples from 2 or more meetings: 1\n"
        "  Pairs             Count    Min  5th pct  Median  95th pct    Max\n"
        "  Same person           6  0.040    0.080   0.300     0.850  1.000\n"
        "  Different people      0      \u2014        \u2014       \u2014         \u2014      \u2014\n";
    const auto files = home.storeFiles();
    const ToolRun run = home.people({"calibrate"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, report);
    const ToolRun applied = home.people({"calibrate", "--apply"});
    EXPECT_EQ(applied.status, 1);
    EXPECT_EQ(applied.out, report);
    // Four meetings are enough, but one repeated person is not; the message gives both counts,
    // whichever falls short.
    EXPECT_EQ(applied.err,
              "Error: Calibration needs voice samples from at least 3 meetings and at least 2 people with samples "
              "from 2 or more meetings; there are 4 and 1.\n");
    EXPECT_EQ(home.storeFiles(), files);

    // One different-person distance, no same-person one.
    home.save({knownPerson("P1", "Ann", {sample("a1", "M1", 1, 0)}),
               knownPerson("P2", "Bo", {sample("b1", "M2", 4, 3)})});
    const ToolRun single = home.people({"calibrate"});
    EXPECT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(single.out,
              "Meetings with voice samples: 2 \u00B7 people with samples from 2 or more meetings: 0\n"
              "  Pairs             Count    Min  5th pct  Median  95th pct    Max\n"
              "  Same person           0      \u2014        \u2014       \u2014         \u2014      \u2014\n"
              "  Different people      1  0.200    0.200   0.200     0.200  0.200\n");
}

TEST(PeopleCalibrate, TwoModelsAreReportedApartAndNeverCalibrated) {
    const PeopleToolHome home;
    std::vector<SpeakerProfile> people = twoRepeatedPeople();
    // Ann, saved first, gets the model that sorts last, so the report is seen to order models by
    // name and not by people.
    people[0].embeddingModel = EmbeddingModelID{"voice-b", "r2"};
    people[1].embeddingModel = EmbeddingModelID{"voice-a", "r9"};
    home.save(people);
    const auto files = home.storeFiles();
    const ToolRun run = home.people({"calibrate", "--apply"});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = testsupport::linesOf(run.out);
    // Two blocks of five lines, each with a model heading, the counts, the table headings and two
    // rows.
    ASSERT_EQ(lines.size(), 10U) << run.out;
    EXPECT_EQ(lines[0], "Speaker model voice-a (r9):");
    EXPECT_EQ(lines[1], "Meetings with voice samples: 2 \u00B7 people with samples from 2 or more meetings: 1");
    EXPECT_EQ(lines[5], "Speaker model voice-b (r2):");
    EXPECT_EQ(lines[6], "Meetings with voice samples: 2 \u00B7 people with samples from 2 or more meetings: 1");
    // Taken together the samples would meet both minimums, but distances from different models are
    // never pooled.
    EXPECT_EQ(run.out.find("Thresholds"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "Error: Voice samples come from 2 speaker models, whose distances can't be compared. Forget the "
              "samples of the older model, then calibrate again.\n");
    EXPECT_EQ(home.storeFiles(), files);
}

TEST(PeopleCalibrate, AStoreOfANewerVersionEndsWithItsSentence) {
    const PeopleToolHome home;
    // The file is written directly, not through the store, so its folder has to be made first.
    std::filesystem::create_directories(home.store().directory());
    testsupport::writeFile(home.store().databaseURL(),
                           "{\"schemaVersion\":2,\"rememberVoices\":true,\"profiles\":[]}");
    const auto files = home.storeFiles();
    // Both forms must stop while loading, before any report is printed, and --apply must not
    // overwrite data it cannot read.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"calibrate"}, {"calibrate", "--apply"}}) {
        const ToolRun run = home.people(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "Error: profiles.json was written by a newer version of Murmel; update Murmel to read it.\n");
    }
    EXPECT_EQ(home.storeFiles(), files);
}

TEST(PeopleCalibrate, RunsWhenNamedButIsLeftOutOfTheGroupsHelp) {
    const PeopleToolHome home;
    const ToolRun group = home.people({"--help"});
    // The two spaces match the way a command is listed, name then padding, so the word alone
    // elsewhere in the help would not fail the test.
    EXPECT_EQ(group.out.find("calibrate  "), std::string::npos) << group.out;
    // Being hidden does not disable it: called by name, the command still explains itself and its
    // option.
    const ToolRun help = home.people({"calibrate", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Measure voice distances in your confirmed meetings"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--apply"), std::string::npos) << help.out;
}

}  // namespace PeopleCalibrateTests
}  // namespace auren
