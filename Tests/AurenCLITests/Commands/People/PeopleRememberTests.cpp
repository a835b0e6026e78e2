/*
 * Runs `people remember` with on, off, status and --forget on scratch homes and checks exit
 * status, standard output and standard error separately. A test seeds the people store through
 * PeopleToolHome, runs the command, then either loads the store again or compares its files byte
 * for byte. The exit codes told apart are 0 for success, 64 for a usage error and 3 for a change
 * that was stored while a meeting still waits for its cleanup.
 */
#include "AurenCLI/Commands/People/PeopleRemember.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands/People/PeopleToolHome.hpp"
#include "Support/LockHolderProcess.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace PeopleRememberTests {

using testsupport::knownPerson;
using testsupport::PeopleToolHome;
using testsupport::ToolRun;
using testsupport::voiceSample;

const std::string onLine =
    "Remember voices: on. A voice is learned only when you link a speaker with --learn-voice; only remember people "
    "who agreed to it.\n";

// `count` samples, the i-th from meeting M<i> (people share meetings).
std::vector<VoiceprintSample> samples(const std::string& prefix, int count) {
    // Meeting numbers restart at M0 on each call, whatever the prefix, so two people's samples
    // overlap in meetings while their sample IDs stay distinct: samples("a", 3) and samples("b",
    // 2) are 5 samples from the 3 meetings M0 to M2.
    std::vector<VoiceprintSample> values;
    for (int i = 0; i < count; ++i) values.push_back(voiceSample(prefix + std::to_string(i), "M" + std::to_string(i)));
    return values;
}

// People are counted only when they have samples: in the second case Bo has none, so two profiles
// give "1 person". Meetings are counted once however many people share them.
TEST(PeopleRemember, StatusCountsSamplesPeopleAndMeetingsWithTheirOwnWords) {
    struct Case {
        const char* what;
        std::vector<SpeakerProfile> people;
        bool remember;
        std::string line;
    };
    const std::vector<Case> cases{
        {"no store", {}, true, "Remember voices: on (0 voice samples of 0 people from 0 meetings)\n"},
        {"one of each", {knownPerson("P1", "Ann", samples("a", 1)), knownPerson("P2", "Bo")}, false,
         "Remember voices: off (1 voice sample of 1 person from 1 meeting)\n"},
        {"several", {knownPerson("P1", "Ann", samples("a", 3)), knownPerson("P2", "Bo", samples("b", 2))}, true,
         "Remember voices: on (5 voice samples of 2 people from 3 meetings)\n"},
    };
    for (const Case& c : cases) {
        // A new home for each case keeps the previous case's store out of the counts.
        const PeopleToolHome home;
        // The first case must run with no store saved at all; its expected "on" is the setting a
        // missing store stands for.
        if (!c.people.empty()) {
            SpeakerProfileDatabase database;
            database.rememberVoices = c.remember;
            database.profiles = c.people;
            home.save(database);
        }
        const ToolRun run = home.people({"remember", "status"});
        EXPECT_EQ(run.status, 0) << c.what << run.err;
        EXPECT_EQ(run.out, c.line) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
    }
}

// Settings are matched by exact case, so "ON" is refused like "maybe". --forget is refused even
// beside the valid settings on and status.
TEST(PeopleRemember, ForgetWithAnythingButOffOrAnUnknownSettingIsAUsageErrorThatChangesNothing) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann", samples("a", 1))});
    const auto files = home.storeFiles();
    // The first element spells out its type because a range-for cannot deduce one from nested
    // braces alone.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"remember", "on", "--forget"},
                                                      {"remember", "status", "--forget"}}) {
        const ToolRun run = home.people(arguments);
        EXPECT_EQ(run.status, 64) << arguments[1];
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can only match at the start, so this checks how the error begins
        // and leaves the rest of the usage text free.
        EXPECT_EQ(run.err.rfind("Error: --forget goes with off.\nUsage: murmel people remember", 0), 0U) << run.err;
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"remember"}, {"remember", "ON"}, {"remember", "maybe"}}) {
        const ToolRun run = home.people(arguments);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Comparing bytes also catches a store that was rewritten with the same meaning.
    EXPECT_EQ(home.storeFiles(), files);
}

// Turning the setting off keeps the samples, so the count must survive it: 5 + 5 + 2 = 12 samples,
// from the 5 meetings M0 to M4 because the three people share them.
TEST(PeopleRemember, OffKeepsTheSamplesAndSaysSoOnStandardError) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann", samples("a", 5)), knownPerson("P2", "Bo", samples("b", 5)),
               knownPerson("P3", "Cy", samples("c", 2))});
    const ToolRun run = home.people({"remember", "off"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Remember voices: off.\n");
    // The note about kept samples goes to standard error, which leaves standard output with the
    // one result line.
    EXPECT_EQ(run.err,
              "Kept 12 voice samples from 5 meetings; forget them with murmel people forget --all --yes.\n");
    const SpeakerProfileDatabase after = home.load();
    EXPECT_FALSE(after.rememberVoices);
    EXPECT_EQ(after.sampleCount(), 12U);

    const ToolRun on = home.people({"remember", "on"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, onLine);
    EXPECT_TRUE(home.load().rememberVoices);
    // Turning on what is already on succeeds with the same line.
    const ToolRun again = home.people({"remember", "on"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, onLine);
}

TEST(PeopleRemember, OffWithOneSampleOrNoneSaysHowManyAreKept) {
    const PeopleToolHome one;
    one.save({knownPerson("P1", "Ann", samples("a", 1))});
    const ToolRun kept = one.people({"remember", "off"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "Kept 1 voice sample from 1 meeting; forget them with murmel people forget --all --yes.\n");

    // Nothing is saved here, so there are no samples to report and standard error stays empty. The
    // setting must still be written: a missing store reads as on, and the load below expects off.
    const PeopleToolHome none;
    const ToolRun run = none.people({"remember", "off"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Remember voices: off.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(none.load().rememberVoices);
}

// Forgetting removes the samples but not the people: both profiles remain with their names. Losing
// samples also invalidates the saved thresholds, hence the note on standard error in place of the
// "Kept" line.
TEST(PeopleRemember, OffWithForgetForgetsEverySampleAndNotesTheResetCalibrationBetweenItsLines) {
    const PeopleToolHome home;
    SpeakerProfileDatabase database;
    database.profiles = {knownPerson("P1", "Ann", samples("a", 3)), knownPerson("P2", "Bo")};
    // Without saved thresholds there would be no calibration to reset and no note to check.
    testsupport::calibrate(database);
    home.save(database);
    const ToolRun run = home.people({"remember", "off", "--forget"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Remember voices: off.\nForgot 3 voice samples and the voice data of every meeting in " +
                           home.sessions().string() + ". Names are kept.\n");
    EXPECT_EQ(run.err,
              "The voice samples changed, so the calibration was reset: new meetings only suggest names, and name "
              "nobody automatically, until you calibrate again (murmel people calibrate --apply).\n");
    const SpeakerProfileDatabase after = home.load();
    EXPECT_FALSE(after.rememberVoices);
    EXPECT_EQ(after.sampleCount(), 0U);
    EXPECT_EQ(after.profiles.size(), 2U) << "names are kept";
}

// Another process holds the meeting's speakers lock, so the cleanup of that meeting cannot finish.
// The command then reports status 3 and prints no success line, yet the store already has the
// voices off and no samples: the store change is not rolled back.
TEST(PeopleRemember, OffWithForgetWhoseMeetingsAreNotCleanedYetEndsAsPartlyDone) {
    const PeopleToolHome home;
    const testsupport::BuiltSession meeting = home.folders.finished();
    home.save({knownPerson("P1", "Ann", samples("a", 2))});
    {
        // The holder has to live while the command runs; the block ends it before the store is
        // checked.
        const testsupport::LockHolderProcess holder(meeting.folder / ".speakers.lock");
        const ToolRun run = home.people({"remember", "off", "--forget"});
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "Error: The voices were forgotten, but 1 meeting could not be cleaned up yet; Murmel finishes this "
                  "next time.\n");
    }
    const SpeakerProfileDatabase after = home.load();
    EXPECT_FALSE(after.rememberVoices);
    EXPECT_EQ(after.sampleCount(), 0U);
}

}  // namespace PeopleRememberTests
}  // namespace auren
