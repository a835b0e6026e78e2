/*
 * Checks people forget by saving known people, running the command and looking at the exit code,
 * the printed sentence and the IDs left in the store. Success is 0, a person, sample or meeting
 * that cannot be found is 1, wrong options are 64, and a forget whose meetings are not all cleaned
 * yet is 3. Three tests also compare the store files with a copy taken before the refused runs, to
 * show that a refusal changes nothing. Two helpers reduce a loaded store to lists of IDs.
 */
#include "AurenCLI/Commands/People/PeopleForget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "Commands/People/PeopleToolHome.hpp"
#include "Support/LockHolderProcess.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace PeopleForgetTests {

using testsupport::knownPerson;
using testsupport::PeopleToolHome;
using testsupport::ToolRun;
using testsupport::voiceSample;

using testsupport::resetNote;

// Gives "P1/S2" for sample S2 of person P1, in stored order. A person without samples leaves no
// trace here, which is why the people's IDs have a list of their own.
std::vector<std::string> sampleIDs(const SpeakerProfileDatabase& database) {
    std::vector<std::string> ids;
    for (const SpeakerProfile& person : database.profiles) {
        for (const VoiceprintSample& sample : person.samples) ids.push_back(person.id + "/" + sample.id);
    }
    return ids;
}

std::vector<std::string> peopleIDs(const SpeakerProfileDatabase& database) {
    std::vector<std::string> ids;
    for (const SpeakerProfile& person : database.profiles) ids.push_back(person.id);
    return ids;
}

// The scope is checked first, then --sample, then --yes. "--session M1 --sample S1" lacks --yes as
// well, yet gets the sentence about --sample; "--sample S1 --yes" names no scope at all, so it
// gets the first sentence.
TEST(PeopleForget, TheChecksRefuseInOrderAsUsageErrorsAndLeaveTheStoreAsItWas) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Anna Lee", {voiceSample("S1", "M1")})});
    const auto files = home.storeFiles();
    const std::string oneScope = "Give a person, --session, or --all (one of them).";
    const std::string sampleAlone = "--sample goes with a person.";
    const std::string confirm = "Forgetting cannot be undone; add --yes to confirm.";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases{
        {{}, oneScope},
        {{"--yes"}, oneScope},
        {{"Anna Lee", "--all", "--yes"}, oneScope},
        {{"--session", "M1", "--all", "--yes"}, oneScope},
        {{"Anna Lee", "--session", "M1", "--yes"}, oneScope},
        {{"--sample", "S1", "--yes"}, oneScope},
        {{"--all", "--sample", "S1", "--yes"}, sampleAlone},
        {{"--session", "M1", "--sample", "S1"}, sampleAlone},
        {{"Anna Lee"}, confirm},
        {{"Anna Lee", "--sample", "S1"}, confirm},
        {{"--all"}, confirm},
        {{"--session", "M1"}, confirm},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"forget"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = home.people(arguments);
        EXPECT_EQ(run.status, 64) << c.message;
        EXPECT_EQ(run.out, "");
        // Only the start is compared; the rest of the usage text may change freely.
        EXPECT_EQ(run.err.rfind("Error: " + c.message + "\nUsage: murmel people forget", 0), 0U) << run.err;
    }
    EXPECT_EQ(home.storeFiles(), files);
}

// Cy's sample c1 comes from meeting M1, as Anna's s1 does, and must stay: forgetting a person goes
// by owner, not by meeting.
TEST(PeopleForget, APersonGoesWithEverySampleWhoeverTypedTheirIDInOtherCase) {
    const PeopleToolHome home;
    home.save({knownPerson("P-ANNA", "Anna Lee",
                           {voiceSample("s1", "M1"), voiceSample("s2", "M2"), voiceSample("s3", "M3")}),
               knownPerson("P2", "Bo", {}, 5), knownPerson("P3", "Cy", {voiceSample("c1", "M1")})});
    const ToolRun run = home.people({"forget", "p-anna", "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Forgot Anna Lee and 3 voice samples. Meetings keep the name.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(peopleIDs(home.load()), (std::vector<std::string>{"P2", "P3"}));

    // A person without samples can be forgotten too, and the count of 0 takes the plural.
    const ToolRun none = home.people({"forget", "bo", "--yes"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "Forgot Bo and 0 voice samples. Meetings keep the name.\n");
    EXPECT_EQ(sampleIDs(home.load()), std::vector<std::string>{"P3/c1"});
}

// Sample IDs are compared letter by letter, unlike people: "anna lee" finds Anna Lee, but "s1"
// does not find S1. B1 exists, yet belongs to Bo, so it is refused with the same sentence.
TEST(PeopleForget, OneSampleIsNamedExactlyAndMustBeThePersons) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Anna Lee", {voiceSample("S1", "M1"), voiceSample("S2", "M2")}),
               knownPerson("P2", "Bo", {voiceSample("B1", "M1")})});
    const auto files = home.storeFiles();
    for (const std::string& sample : {std::string("s1"), std::string("B1")}) {
        const ToolRun refused = home.people({"forget", "anna lee", "--sample", sample, "--yes"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "Error: Anna Lee has no voice sample " + sample + ".\n");
    }
    EXPECT_EQ(home.storeFiles(), files);

    const ToolRun run = home.people({"forget", "P1", "--sample", "S1", "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Forgot one voice sample of Anna Lee.\n");
    EXPECT_EQ(sampleIDs(home.load()), (std::vector<std::string>{"P1/S2", "P2/B1"}));
}

// The person and the sample are looked up before --yes is required: "forget Ann" ends with 1 and
// the name's refusal, while "forget Anna Lee" would end with 64 and ask for --yes.
TEST(PeopleForget, APersonNobodyIsEndsBeforeAnyChangeAndBeforeTheConfirmationIsAskedFor) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Anna Lee", {voiceSample("S1", "M1")})});
    const auto files = home.storeFiles();
    const std::string nobody =
        "Error: There is no person Ann; list people with murmel people list, or use new:NAME to create one.\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"forget", "Ann", "--yes"}, nobody},
        {{"forget", "Ann"}, nobody},
        {{"forget", "Ann", "--sample", "S1"}, nobody},
        {{"forget", "Anna Lee", "--sample", "S9"}, "Error: Anna Lee has no voice sample S9.\n"},
    };
    for (const auto& [arguments, error] : cases) {
        const ToolRun run = home.people(arguments);
        EXPECT_EQ(run.status, 1) << arguments.back();
        EXPECT_EQ(run.out, "") << arguments.back();
        EXPECT_EQ(run.err, error) << arguments.back();
    }
    EXPECT_EQ(home.storeFiles(), files);
}

TEST(PeopleForget, AMeetingIsNamedByItsCurrentNameOrByItsUpperCaseIDOnceItIsGone) {
    const PeopleToolHome home;
    const testsupport::BuiltSession kept = home.folders.finished();
    testsupport::SessionFolders::nameMeeting(kept.folder, "Design review");
    // No folder is made for this ID, so the meeting has no name to print.
    const std::string gone = newUUIDString();
    home.save({knownPerson("P1", "Ann", {voiceSample("a1", gone), voiceSample("a2", kept.id)}),
               knownPerson("P2", "Bo", {voiceSample("b1", gone)})});

    // Blanks around the ID and its letter case do not matter; the sentence gives the ID in upper
    // case. The samples go from both people, a1 from Ann and b1 from Bo.
    const ToolRun byID = home.people({"forget", "--session", " " + Unicode::lowercased(gone) + " ", "--yes"});
    EXPECT_EQ(byID.status, 0) << byID.err;
    EXPECT_EQ(byID.out, "Forgot 2 voice samples learned from " + gone + ".\n");
    EXPECT_EQ(sampleIDs(home.load()), std::vector<std::string>{"P1/a2"});

    const ToolRun byPath = home.people({"forget", "--session", kept.folder.string(), "--yes"});
    EXPECT_EQ(byPath.status, 0) << byPath.err;
    EXPECT_EQ(byPath.out, "Forgot 1 voice sample learned from Design review.\n");

    // The sample is already gone, and finding none is a success, so the command can be repeated.
    const ToolRun again = home.people({"forget", "--session", kept.id, "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "Forgot 0 voice samples learned from Design review.\n");

    const std::filesystem::path notASession = home.folders.path() / "notes.txt";
    const ToolRun refused = home.people({"forget", "--session", notASession.string(), "--yes"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: " + notASession.string() +
                               " is not a session: give the path to a .auren folder or a session ID.\n");
    EXPECT_EQ(peopleIDs(home.load()), (std::vector<std::string>{"P1", "P2"})) << "names are kept";
}

TEST(PeopleForget, AllForgetsEverySampleAndKeepsEveryPerson) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann", {voiceSample("a1", "M1")}), knownPerson("P2", "Bo")});
    const ToolRun run = home.people({"forget", "--all", "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Forgot 1 voice sample and the voice data of every meeting in " + home.sessions().string() +
                           ". Names are kept.\n");
    const SpeakerProfileDatabase after = home.load();
    EXPECT_EQ(peopleIDs(after), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(after.sampleCount(), 0U);
    // Forgetting the samples leaves the setting itself on.
    EXPECT_TRUE(after.rememberVoices);
}

TEST(PeopleForget, AResetCalibrationIsNotedAfterTheLineOrBeforeThePartlyDoneSentence) {
    const PeopleToolHome home;
    SpeakerProfileDatabase database;
    database.profiles = {knownPerson("P1", "Ann", {voiceSample("a1", "M1")}),
                         knownPerson("P2", "Bo", {voiceSample("b1", "M1")})};
    testsupport::calibrate(database);
    home.save(database);
    const ToolRun done = home.people({"forget", "Ann", "--yes"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "Forgot Ann and 1 voice sample. Meetings keep the name.\n");
    EXPECT_EQ(done.err, resetNote);

    // This copy was not changed by the command, so it still holds Ann. She is taken out by hand,
    // and saving puts back a calibrated store with Bo alone.
    testsupport::calibrate(database);
    database.profiles.erase(database.profiles.begin());
    home.save(database);
    const testsupport::BuiltSession meeting = home.folders.finished();
    {
        // Another process holds the meeting's lock, so the store step can finish but the cleaning
        // cannot. This meeting is counted although Bo's sample was learned from M1. The result
        // goes to standard error with exit code 3, and the lock holder lives to the end of the
        // block.
        const testsupport::LockHolderProcess holder(meeting.folder / ".speakers.lock");
        const ToolRun partly = home.people({"forget", "Bo", "--yes"});
        EXPECT_EQ(partly.status, 3) << partly.err;
        EXPECT_EQ(partly.out, "");
        EXPECT_EQ(partly.err, resetNote +
                                  "Error: The voices were forgotten, but 1 meeting could not be cleaned up yet; Murmel "
                                  "finishes this next time.\n");
    }
    // Bo is gone even though the command ended with 3: the people store is changed without waiting
    // for the meetings to be cleaned.
    EXPECT_EQ(home.load().profiles.size(), 0U);
    EXPECT_EQ(home.store().pendingForgets().size(), 1U) << "finished later from the journal";
}

}  // namespace PeopleForgetTests
}  // namespace auren
