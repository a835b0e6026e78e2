/*
 * Runs `people rename` and `people merge` on scratch stores and checks their messages, exit status
 * and what is stored afterwards. Both commands find a person by ID or by whole name, ignoring
 * case, and refuse with status 1 when the person or the new name will not do. A merge moves the
 * first person's samples into the second and drops the first profile. It can also reset the
 * calibration or end with status 3 when a meeting is locked.
 */
#include "AurenCLI/Commands/People/PeopleMerge.hpp"
#include "AurenCLI/Commands/People/PeopleRename.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands/People/PeopleToolHome.hpp"
#include "Support/LockHolderProcess.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace PeopleRenameMergeTests {

using testsupport::knownPerson;
using testsupport::PeopleToolHome;
using testsupport::ToolRun;
using testsupport::voiceSample;

using testsupport::resetNote;

// Gives "ID=name" in stored order, so one comparison covers who is left, their names and their
// order.
std::vector<std::string> namesOf(const SpeakerProfileDatabase& database) {
    std::vector<std::string> names;
    for (const SpeakerProfile& person : database.profiles) names.push_back(person.id + "=" + person.displayName);
    return names;
}

// The person is found despite the leading space and the lower case, and the new name loses its
// outer spaces and has inner runs reduced to one: "  Anna   Lee " becomes "Anna Lee". Renaming
// also clears the provisional mark.
TEST(PeopleRename, StoresTheCleanedNameAndEchoesThePersonAsTyped) {
    const PeopleToolHome home;
    SpeakerProfile anna = knownPerson("P1", "Anna");
    anna.provisional = true;
    home.save({anna, knownPerson("P2", "Bo")});
    const ToolRun run = home.people({"rename", " anna", "  Anna   Lee "});
    EXPECT_EQ(run.status, 0) << run.err;
    // The two spaces after "Renamed" are right: one belongs to the message, the other to " anna"
    // as typed.
    EXPECT_EQ(run.out, "Renamed  anna to Anna Lee.\n");
    EXPECT_EQ(run.err, "");
    const SpeakerProfileDatabase after = home.load();
    EXPECT_EQ(namesOf(after), (std::vector<std::string>{"P1=Anna Lee", "P2=Bo"}));
    EXPECT_FALSE(after.profiles[0].provisional.has_value());

    // A name another person has is taken; naming either by it then needs an ID.
    const ToolRun same = home.people({"rename", "P2", "anna lee"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "Renamed P2 to anna lee.\n");
    // P1 is "Anna Lee" and P2 is "anna lee", which match alike without case, so the name no longer
    // picks one person and the error lists both IDs.
    const ToolRun ambiguous = home.people({"rename", "Anna Lee", "Ann"});
    EXPECT_EQ(ambiguous.status, 1);
    EXPECT_EQ(ambiguous.out, "");
    EXPECT_EQ(ambiguous.err, "Error: 2 people are named Anna Lee; use an ID: P1, P2.\n");
}

// "Ann" does not find "Anna", since a name must match whole. Tabs and newlines count as blank like
// spaces, and the byte FF cannot occur in UTF-8.
TEST(PeopleRename, RefusesABlankNameAndAPersonNobodyIsAndChangesNothing) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Anna")});
    const auto files = home.storeFiles();
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"rename", "Anna", "  "}, "Error: Give the new name.\n"},
        {{"rename", "Anna", "\t\n"}, "Error: Give the new name.\n"},
        {{"rename", "  ", "Bo"}, "Error: Name a person.\n"},
        {{"rename", "Ann", "Bo"},
         "Error: There is no person Ann; list people with murmel people list, or use new:NAME to create one.\n"},
        {{"rename", "Anna", "Bo \xFF"}, "Error: The name is not valid UTF-8.\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = home.people(c.arguments);
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(home.storeFiles(), files);
}

// The message mixes two forms: the first person as typed ("ann"), since that profile is gone, and
// the second as stored ("Anna", typed "ANNA").
TEST(PeopleMerge, MergesThePersonTypedIntoTheOneKeptAndNamesItAsStored) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann", {voiceSample("a1", "M1")}),
               knownPerson("P2", "Anna", {voiceSample("b1", "M2")})});
    const ToolRun run = home.people({"merge", "ann", "ANNA"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Merged ann into Anna.\n");
    EXPECT_EQ(run.err, "");
    const SpeakerProfileDatabase after = home.load();
    ASSERT_EQ(namesOf(after), std::vector<std::string>{"P2=Anna"});
    // One sample of Ann and one of Anna make two under the kept ID P2.
    EXPECT_EQ(after.profiles[0].samples.size(), 2U);
}

// Sameness is decided on the person found, not on the text typed: "p-ann" is the ID and "ANN" the
// name of one profile, in either order.
TEST(PeopleMerge, OnePersonNamedTwiceIsRefused) {
    const PeopleToolHome home;
    home.save({knownPerson("P-ANN", "Ann"), knownPerson("P2", "Bo")});
    const auto files = home.storeFiles();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"merge", "Ann", "Ann"}, {"merge", "p-ann", "ANN"}, {"merge", "ann", "P-ANN"}}) {
        const ToolRun run = home.people(arguments);
        EXPECT_EQ(run.status, 1) << arguments[1] << " " << arguments[2];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Error: Choose two different people to merge.\n");
    }
    EXPECT_EQ(home.storeFiles(), files);
}

// The blank second argument would be an error of its own, so getting the message about Cy shows
// which person is looked up first.
TEST(PeopleMerge, AFirstPersonNobodyIsEndsTheMergeBeforeTheSecondIsResolved) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann")});
    const ToolRun run = home.people({"merge", "Cy", "  "});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Error: There is no person Cy; list people with murmel people list, or use new:NAME to create one.\n");
}

// The thresholds are saved only so that the merge has a calibration to reset; the merge itself
// still succeeds with status 0.
TEST(PeopleMerge, AMergeThatResetsTheCalibrationNotesItAfterItsLine) {
    const PeopleToolHome home;
    SpeakerProfileDatabase database;
    database.profiles = {knownPerson("P1", "Ann", {voiceSample("a1", "M1", 20)}),
                         knownPerson("P2", "Bo", {voiceSample("b1", "M1", 30)})};
    testsupport::calibrate(database);
    home.save(database);
    const ToolRun run = home.people({"merge", "Ann", "Bo"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Merged Ann into Bo.\n");
    EXPECT_EQ(run.err, resetNote);
    EXPECT_FALSE(home.load().isCalibrated());
}

TEST(PeopleMerge, AMeetingThatCannotBeUpdatedYetEndsAsPartlyDoneWithoutTheMergedLine) {
    const PeopleToolHome home;
    const testsupport::BuiltSession meeting = home.folders.finished();
    home.save({knownPerson("P1", "Ann"), knownPerson("P2", "Bo")});
    // The lock stays held to the end of the test. Loading the people store below still works, and
    // shows the merge is kept although the command ended with status 3.
    const testsupport::LockHolderProcess holder(meeting.folder / ".speakers.lock");
    const ToolRun run = home.people({"merge", "Ann", "Bo"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Error: The people were merged, but 1 meeting could not be updated yet; Murmel finishes this next time. "
              "Until then they show no automatic name for that person.\n");
    EXPECT_EQ(namesOf(home.load()), std::vector<std::string>{"P2=Bo"});
}

}  // namespace PeopleRenameMergeTests
}  // namespace auren
