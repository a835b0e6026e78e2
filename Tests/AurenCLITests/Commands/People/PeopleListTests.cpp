/*
 * Checks the text and JSON that people list prints, and the help of the people group. The text
 * begins with status lines about remembering and automatic names, chosen from the saved setting,
 * the calibration and any unfinished forget, followed by a table with a row per person. The tests
 * save a store in those states and compare the output whole, column padding included. The JSON
 * form is parsed and checked field by field.
 */
#include "AurenCLI/Commands/People/PeopleList.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Commands/People/PeopleToolHome.hpp"
#include "Support/LockHolderProcess.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace PeopleListTests {

using testsupport::knownPerson;
using testsupport::PeopleToolHome;
using testsupport::ToolRun;
using testsupport::voiceSample;

// Expected when remembering is on, someone has samples and there has been no calibration.
const std::string untilCalibrated =
    "Automatic names: off for new meetings until you calibrate (murmel people calibrate --apply). Meetings already "
    "named keep their names.\n";
// Expected after a reset, even with remembering off.
const std::string resetLine =
    "Automatic names: off for new meetings; the calibration was reset when the voice samples changed (calibrate "
    "again with murmel people calibrate --apply). Meetings already named keep the names they were given.\n";

TEST(PeopleList, WithoutAStoreSaysVoicesAreRememberedAndThatThereIsNobodyYet) {
    const PeopleToolHome home;
    const ToolRun run = home.people({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Remember voices: on\n"
              "No people yet. Link a speaker to a person with murmel speakers link.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(home.storeFiles().empty()) << "listing creates nothing";
}

// Saved as Bo, Cy, Ann but listed as Ann, Bo, Cy, so the saved order does not decide. Columns are
// as wide as their widest cell plus two spaces: "Ann (you)" has 9 characters, so "Bo" is followed
// by 9 spaces. Cy has no samples, so the row ends without a suggestions cell or trailing blanks.
TEST(PeopleList, ListsPeopleInDisplayOrderWithTheUserTheirSamplesAndSuggestions) {
    const PeopleToolHome home;
    SpeakerProfile ann = knownPerson("P1", "Ann", {voiceSample("a1", "M1", 42.4)}, 30);
    ann.isSelf = true;
    ann.recognitionEnabled = true;
    const SpeakerProfile bo = knownPerson(
        "P2", "Bo", {voiceSample("b1", "M1", 35, RecordingCondition::call, true), voiceSample("b2", "M2", 35)}, 10);
    home.save({bo, knownPerson("P3", "Cy"), ann});

    const ToolRun run = home.people({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Remember voices: on\n" + untilCalibrated +
                  "  Ann (you)  1 sample (00:42 of speech; room 1)                   suggestions on\n"
                  "  Bo         2 samples (01:10 of speech; room 1, call 1; 1 weak)  suggestions off\n"
                  "  Cy         no voice samples\n");
    EXPECT_EQ(run.err, "");
}

// With no samples there is nothing to calibrate, so the advice is left out, and the suggestions
// column goes when no row has it. Bo Li comes first although saved second.
TEST(PeopleList, NobodyWithSamplesGivesTwoColumnsAndNoCalibrationAdvice) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann"), knownPerson("P2", "Bo Li", {}, 5)});
    const ToolRun run = home.people({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Remember voices: on\n"
              "  Bo Li  no voice samples\n"
              "  Ann    no voice samples\n");
}

// With remembering off, a calibration is not mentioned, but a reset still is. Remembering and
// automatic names share one line only when both are on.
TEST(PeopleList, TheStatusLinesFollowTheCalibrationAndWhatIsRemembered) {
    struct Case {
        const char* what;
        bool remember;
        bool calibrated;
        bool reset;
        std::string lines;
    };
    const std::vector<Case> cases{
        {"calibrated and allowed", true, true, false, "Remember voices: on \u00B7 automatic names: on (calibrated)\n"},
        {"calibrated, remembering off", false, true, false, "Remember voices: off\n"},
        {"not calibrated, remembering off", false, false, false, "Remember voices: off\n"},
        {"reset, remembering off", false, false, true, "Remember voices: off\n" + resetLine},
        {"reset, remembering on", true, false, true, "Remember voices: on\n" + resetLine},
        {"never calibrated", true, false, false, "Remember voices: on\n" + untilCalibrated},
    };
    for (const Case& c : cases) {
        const PeopleToolHome home;
        SpeakerProfileDatabase database;
        database.rememberVoices = c.remember;
        database.profiles = {knownPerson("P1", "Ann", {voiceSample("a1", "M1")})};
        if (c.calibrated) testsupport::calibrate(database);
        if (c.reset) database.calibrationResetAt = testsupport::peopleDay;
        home.save(database);
        const ToolRun run = home.people({"list"});
        EXPECT_EQ(run.status, 0) << c.what << run.err;
        EXPECT_EQ(run.out, c.lines + "  Ann  1 sample (00:42 of speech; room 1)  suggestions off\n") << c.what;
    }
}

TEST(PeopleList, AForgetStillBeingFinishedTurnsAutomaticNamesOffForNow) {
    const PeopleToolHome home;
    const testsupport::BuiltSession meeting = home.folders.finished();
    SpeakerProfileDatabase database;
    database.profiles = {knownPerson("P1", "Ann", {voiceSample("a1", meeting.id)})};
    // The store is calibrated, so without the unfinished forget the first line would say that
    // automatic names are on.
    testsupport::calibrate(database);
    home.save(database);
    // A forget whose people store step is done and whose meetings are not
    // cleaned yet; the start-up cannot finish it while the meeting is busy.
    ForgetRecord request;
    request.id = "F1";
    request.kind = ForgetRecord::Kind::profile;
    // P9 is nobody in the store, so Ann and her sample stay listed.
    request.profileID = "P9";
    request.sampleIDs = std::vector<std::string>{};
    request.sessionIDs = std::vector<std::string>{meeting.id};
    request.state = ForgetRecord::pending;
    home.store().appendForgetRecord(request);
    // Same ID as the request, F1: this second record marks its store step as done, which leaves
    // only the meetings.
    home.store().appendForgetRecord(ForgetRecord::storedLine("F1", std::string("P9")));

    // The lock has to be held before the command starts; otherwise start-up could finish the
    // forget and the line would not appear.
    const testsupport::LockHolderProcess holder(meeting.folder / ".speakers.lock");
    const ToolRun run = home.people({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Remember voices: on\n"
              "Automatic names: off for now; a request to forget voices is still being finished.\n"
              "  Ann  1 sample (00:42 of speech; room 1)  suggestions off\n");
    // An unfinished forget is a note on standard error, not a failure: the exit code stays 0.
    EXPECT_EQ(run.err, "Note: An earlier request to forget voices is not finished yet; Murmel retries it next time.\n");
}

TEST(PeopleList, JSONIsOneExportDocumentWithoutVoiceprints) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann", {voiceSample("a1", "M1")}), knownPerson("P2", "Bo", {}, 5)});
    const ToolRun run = home.people({"list", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_GE(run.out.size(), 2U);
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_NE(run.out[run.out.size() - 2], '\n') << "exactly one line feed";
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document.at("format"), "auren-people");
    EXPECT_EQ(document.at("schemaVersion"), 1);
    EXPECT_EQ(document.at("rememberVoices"), true);
    EXPECT_EQ(document.at("calibrated"), false);
    ASSERT_EQ(document.at("people").size(), 2U);
    // P2 was saved second but comes first, as Bo Li does in the text list.
    EXPECT_EQ(document.at("people")[0].at("id"), "P2");
    EXPECT_EQ(document.at("people")[1].at("samples").size(), 1U);
    // Without an opening quote this also catches longer keys that end in "embedding".
    EXPECT_EQ(run.out.find("embedding\""), std::string::npos) << run.out;
    // Position 1 is just after the opening brace: a line feed, two spaces and the first key.
    EXPECT_EQ(run.out.find("\n  \""), 1U) << "pretty-printed";
}

// The broken file stops both forms before any output, so a script reading --json gets an empty
// standard output, not half a document.
TEST(PeopleList, AStoreThatCannotBeReadEndsBothFormsWithItsSentence) {
    const PeopleToolHome home;
    std::filesystem::create_directories(home.store().directory());
    testsupport::writeFile(home.store().databaseURL(), "{\"schemaVersion\":");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"list"}, {"list", "--json"}}) {
        const ToolRun run = home.people(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("Error: ", 0), 0U) << run.err;
    }
}

TEST(PeopleGroup, HelpListsItsCommandsInOrderWithTheDiscussion) {
    const PeopleToolHome home;
    const ToolRun run = home.people({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Manage the people Murmel knows by name, and their remembered voices."), std::string::npos);
    EXPECT_NE(run.out.find("~/.local/share/Auren/Speakers, which is"), std::string::npos) << run.out;
    const std::size_t table = run.out.find("Subcommands:\n");
    ASSERT_NE(table, std::string::npos) << run.out;
    // Everything from the heading to the end is compared, so the order, the wrapping and the
    // closing blank line are fixed, and a new subcommand has to be added here.
    EXPECT_EQ(run.out.substr(table),
              "Subcommands:\n"
              "  list                        List people and their voice samples.\n"
              "  remember                    Turn Remember voices on or off, or show it.\n"
              "  rename                      Rename a person.\n"
              "  merge                       Merge two people who are the same person.\n"
              "  forget                      Forget a person, one of their voice samples, the\n"
              "                              samples from a meeting, or every voice.\n"
              "  export                      Write people and their voice sample details as\n"
              "                              JSON.\n"
              "\n");
}

}  // namespace PeopleListTests
}  // namespace auren
