/*
 * Drives the link, me and reject commands on a labelled session with a people store beside it,
 * checking exit status, both output streams and what was saved. Two saved states matter: the
 * people in the store and the session's journal of speaker edits. Refusing a speaker or person
 * must leave the journal empty, while successes are read back from the store, the journal or the
 * loaded session. Commands within a test build on one another, so their order counts.
 */
#include "AurenCLI/Commands/Speakers/SpeakersLink.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCLI/Commands/Speakers/SpeakersMe.hpp"
#include "AurenCLI/Commands/Speakers/SpeakersReject.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersLinkTests {

using testsupport::labelledSessionMade;
using testsupport::SpeakerToolSession;
using testsupport::ToolRun;

const std::string notASpeaker = "Error: \u201Cunknown\u201D is not a speaker here; name a listed speaker.\n";

// The people of the store, by name.
std::vector<std::string> peopleNames(const SpeakerToolSession& m) {
    std::vector<std::string> names;
    // Loads the store on each call, so the names reflect what earlier commands saved, in the
    // store's own order.
    for (const SpeakerProfile& person : m.store().load().profiles) names.push_back(person.displayName);
    return names;
}

TEST(SpeakersLink, TheUnknownSpeakerIsRefusedBeforeThePersonIsLookedAtAndNothingIsSaved) {
    SpeakerToolSession m;
    m.people({testsupport::samplePerson("P1", "Ann", {}, labelledSessionMade)});
    m.meeting.label({"S1", "S2", "S1"});
    // The raw bytes of the database are kept, so any rewrite that alters them shows up at the end,
    // not just an added person.
    const std::string people = testsupport::readFile(m.store().databaseURL());
    // Xavier is not in the store, so an error about the person would reveal that the person was
    // looked up first. With new:Xavier, a speaker check that came too late could leave a new
    // profile behind.
    const std::vector<std::vector<std::string>> cases{{"link", "unknown", "Xavier"},
                                                      {"link", "unknown", "new:Xavier"},
                                                      {"me", "unknown"},
                                                      {"reject", "unknown", "Xavier"}};
    for (const std::vector<std::string>& c : cases) {
        // The first word is the command and the rest are its arguments, so the first case runs
        // link with unknown and Xavier.
        const ToolRun run = m.speakers(c[0], {c.begin() + 1, c.end()});
        EXPECT_EQ(run.status, 1) << c[0];
        EXPECT_EQ(run.out, "") << c[0];
        EXPECT_EQ(run.err, notASpeaker) << c[0];
    }
    EXPECT_EQ(m.journalBytes(), "");
    EXPECT_EQ(testsupport::readFile(m.store().databaseURL()), people);
}

TEST(SpeakersLink, NewMakesAPersonANameFindsThatPersonAndMeLinksTheUser) {
    SpeakerToolSession m;
    // Starting with no people means that every profile seen later was made by a command in this
    // test.
    m.people({});
    m.meeting.label({"S1", "S2", "S3"});

    const ToolRun created = m.speakers("link", {"S2", "new:Ann"});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "Linked S2 to Ann.\n");
    EXPECT_EQ(created.err, "");
    ASSERT_EQ(peopleNames(m), std::vector<std::string>{"Ann"});
    // Kept to show that the next link reuses this profile; a second person also called Ann would
    // have another ID.
    const std::string annID = m.store().load().profiles.front().id;

    // Without new: the text is looked up among existing people, ignoring case and outer spaces, so
    // " ann " finds Ann.
    const ToolRun existing = m.speakers("link", {"S3", " ann "});
    EXPECT_EQ(existing.status, 0) << existing.err;
    EXPECT_EQ(existing.out, "Linked S3 to Ann.\n");
    ASSERT_EQ(peopleNames(m), std::vector<std::string>{"Ann"});
    EXPECT_EQ(m.store().load().profiles.front().id, annID);
    const LoadedSpeakers loaded = m.load();
    for (const ProjectedSpeaker& speaker : loaded.view.speakers) {
        if (speaker.id == "S2" || speaker.id == "S3") EXPECT_EQ(speaker.profileID, annID) << speaker.id;
    }

    // The expected name comes from the service's own functions, so the test does not depend on
    // which account runs it.
    const std::string me = VoiceProfileService::accountName(VoiceProfileService::accountFullName);
    const ToolRun self = m.speakers("me", {"S1"});
    EXPECT_EQ(self.status, 0) << self.err;
    EXPECT_EQ(self.out, "Linked S1 to " + me + " (you).\n");
    const SpeakerProfileDatabase people = m.store().load();
    // Ann and the user, with the user added last. The size check ends the test on failure, before
    // back() is used on a list of the wrong length.
    ASSERT_EQ(people.profiles.size(), 2U);
    EXPECT_TRUE(people.profiles.back().isSelf);
    EXPECT_EQ(people.profiles.back().displayName, me);
}

TEST(SpeakersReject, TakesNewAsPartOfTheNameAndASecondRejectHasNothingToChange) {
    SpeakerToolSession m;
    m.people({testsupport::samplePerson("P1", "Ann", {}, labelledSessionMade)});
    m.meeting.label({"S1", "S2", "S1"});

    // reject gives new: no special meaning. The whole text new:Ann is sought as a person, so it
    // fails although Ann exists.
    const ToolRun none = m.speakers("reject", {"S2", "new:Ann"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err,
              "Error: There is no person new:Ann; list people with murmel people list, or use new:NAME to create "
              "one.\n");
    EXPECT_EQ(m.journalBytes(), "");

    const ToolRun rejected = m.speakers("reject", {"S2", "Ann"});
    EXPECT_EQ(rejected.status, 0) << rejected.err;
    // A match at position 0 makes this a prefix test, which leaves the words between the ID and
    // "as not Ann" open.
    EXPECT_EQ(rejected.out.rfind("Marked S2 ", 0), 0U) << rejected.out;
    EXPECT_NE(rejected.out.find(" as not Ann.\n"), std::string::npos) << rejected.out;
    const std::string journal = m.journalBytes();
    EXPECT_EQ(testsupport::linesOf(journal).size(), 1U) << journal;

    // P1 is the ID of Ann, so this repeats the same rejection under another spelling. It succeeds,
    // yet adds nothing to the journal.
    const ToolRun again = m.speakers("reject", {"S2", "P1"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "Nothing to change; the speaker labels already look like that.\n");
    EXPECT_EQ(m.journalBytes(), journal);
}

TEST(SpeakersLink, LearnVoiceWithRememberVoicesOffStillLinksAndSaysWhy) {
    SpeakerToolSession m;
    m.store().update([](SpeakerProfileDatabase& database) {
        database.rememberVoices = false;
        database.profiles = {testsupport::samplePerson("P1", "Ann", {}, labelledSessionMade)};
    });
    m.meeting.label({"S1", "S2", "S1"});
    const std::string note =
        "Remember voices is off, so no voice was learned. Turn it on with murmel people remember on.\n";
    // Both commands end in 0 with the note on standard error: the link is made and just the
    // learning is left out.
    for (const std::vector<std::string>& c :
         {std::vector<std::string>{"link", "S2", "Ann", "--learn-voice"}, {"me", "S1", "--learn-voice"}}) {
        const ToolRun run = m.speakers(c[0], {c.begin() + 1, c.end()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("Linked S", 0), 0U) << run.out;
        EXPECT_EQ(run.err, note) << c[0];
    }
    const LoadedSpeakers loaded = m.load();
    for (const ProjectedSpeaker& speaker : loaded.view.speakers) {
        if (speaker.id == "S2") EXPECT_EQ(speaker.profileID, "P1");
    }
    // Covers every profile in the store after both commands, so neither the named person nor the
    // user gained a voice sample.
    for (const SpeakerProfile& person : m.store().load().profiles) EXPECT_TRUE(person.samples.empty());
}

TEST(SpeakersLink, MissingArgumentsAreUsageErrors) {
    SpeakerToolSession m;
    // Each case is one argument short: link and reject need a speaker and a person, me needs a
    // speaker.
    const std::vector<std::vector<std::string>> cases{{"link", "S1"}, {"me"}, {"reject", "S1"}};
    for (const std::vector<std::string>& c : cases) {
        const ToolRun run = m.speakers(c[0], {c.begin() + 1, c.end()});
        EXPECT_EQ(run.status, 64) << c[0];
        EXPECT_NE(run.err.find("Usage: murmel speakers " + c[0]), std::string::npos) << run.err;
    }
}

}  // namespace SpeakersLinkTests
}  // namespace auren
