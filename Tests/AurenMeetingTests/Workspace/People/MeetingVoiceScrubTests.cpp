/*
 * Tests the scrub that takes a forgotten person's voice out of one meeting folder, together with
 * the functions that match people, list meeting folders and detect generated exports. A typical
 * test makes a meeting with speakers S1 to S3, links speakers to people through edits, adds
 * recognition results or exports where needed, scrubs, and reads back which voice entries and
 * matches are left. The edits must be saved before the scrub, as they tell which speakers are the
 * person's. Data that cannot be sorted entry by entry is deleted whole. The scrub's result tells
 * the caller whether the exports have to be written again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/People/MeetingVoiceScrub.hpp"
#include "Workspace/People/ForgetMeetingFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingVoiceScrubTests {

namespace fs = std::filesystem;
using ForgetMeetingFixture::auErrorOf;
using ForgetMeetingFixture::allVoiceKeys;
using ForgetMeetingFixture::link;
using ForgetMeetingFixture::recognisedPeople;
using ForgetMeetingFixture::voiceKeys;
using ForgetMeetingFixture::VoiceKeys;
using ForgetMeetingFixture::World;
using Kind = ForgetRecord::Kind;
using PeopleStoreFixture::person;

SpeakerEditAction reassign(std::vector<std::string> turns, std::string to) {
    return {SpeakerEditAction::ReassignTurns{std::move(turns), std::move(to)}};
}

// Scrubs as a request to forget the whole person would; true means that the meeting's exports are
// due to be rewritten.
bool scrubPerson(const World& world, const fs::path& folder, const std::string& profileID) {
    return VoiceProfileService::scrub(folder, Kind::profile, profileID, world.store(), testsupport::testEnv());
}

TEST(MeetingVoiceScrub, WhatThePersonsSpeakersHeldGoesWithTheirTurnsAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<SpeakerEditAction> edits;
        std::optional<VoiceKeys> left;  // nothing: all voice data deleted
    };
    // In the first row S2 owns cluster c2 and turn T2, so linking S2 to P1 removes those two
    // entries and no others. In the second, T2 holds words 2 and 3 and is split at word 3. T2
    // itself then moves to S3, but its tail stays with S2, so the embedding stored under T2 still
    // contains the person's voice and must go along with c2.
    const std::vector<Case> cases{
        {"linked speaker", {link("S2", "P1")}, VoiceKeys{{"c1", "c3"}, {"T1", "T3"}}},
        // The tail of a split turn is "T2/E1"; its embedding is stored under T2.
        {"split turn",
         {SpeakerEditAction{SpeakerEditAction::SplitTurn{"T2", WordRef{"seg-1", 3}}}, reassign({"T2"}, "S3"),
          link("S2", "P1")},
         VoiceKeys{{"c1", "c3"}, {"T1", "T3"}}},
        // A turn of c2 given to the person's speaker: c2's centroid belongs to
        // S2, which keeps it, so nothing less than everything can go.
        {"reassigned turn", {reassign({"T2"}, "S1"), link("S1", "P1")}, std::nullopt},
        {"another person", {link("S1", "P2")}, allVoiceKeys},
    };
    for (const Case& c : cases) {
        World world;
        // P1 is left out of the store, so the scrub has to find the person's speakers from the
        // given id and the meeting's own edits.
        world.savePeople({person("P2", "Bo")});
        const fs::path folder = world.meeting();
        ForgetMeetingFixture::edit(folder, c.edits);
        // An unchanged inode shows that the file was not replaced, which equal contents alone
        // would not prove.
        const ino_t before = ForgetMeetingFixture::inodeOf(SessionPaths::voiceData("run-1", folder));
        EXPECT_FALSE(scrubPerson(world, folder, "P1")) << c.name << ": no generated exports";
        EXPECT_EQ(voiceKeys(folder), c.left) << c.name;
        if (c.left == allVoiceKeys) {
            EXPECT_EQ(ForgetMeetingFixture::inodeOf(SessionPaths::voiceData("run-1", folder)), before)
                << c.name << ": not rewritten";
        }
    }
}

TEST(MeetingVoiceScrub, VoiceDataThatCannotBeReadSafelyIsDeletedWhole) {
    struct Case {
        const char* name;
        // Runs after the link from S1 to P1 is saved, so the damage is the one thing that keeps
        // the scrub from working entry by entry.
        void (*spoil)(const fs::path& folder);
    };
    const std::vector<Case> cases{
        {"torn edit journal",
         [](const fs::path& folder) {
             // Adds the beginning of a line without its end. The lost edit might have linked
             // another speaker to P1, so keeping entries on the strength of the readable lines
             // could keep P1's voice.
             const fs::path journal = SessionPaths::edits(folder);
             testsupport::writeFile(journal, testsupport::readFile(journal) + "{\"id\":");
         }},
        {"unexpected file", [](const fs::path& folder) {
             // Nothing tells whose voice a file with an unexpected name holds, so it cannot be
             // left behind while the rest is sorted.
             testsupport::writeFile(SessionPaths::voiceDirectory(folder) / "notes.txt", "x");
         }},
        {"damaged voice data",
         [](const fs::path& folder) { testsupport::writeFile(SessionPaths::voiceData("run-1", folder), "{"); }},
        {"damaged recognition", [](const fs::path& folder) {
             // meeting() saves no recognition result, so the folder has to be made first. Damage
             // here costs the meeting its voice data as well, not just its matches.
             fs::create_directories(SessionPaths::recognitionDirectory(folder));
             testsupport::writeFile(SessionPaths::recognition("run-1", folder), "{");
         }},
    };
    for (const Case& c : cases) {
        World world;
        const fs::path folder = world.meeting();
        ForgetMeetingFixture::edit(folder, {link("S1", "P1")});
        c.spoil(folder);
        LogCapture logs;
        scrubPerson(world, folder, "P1");
        // The voices of S2 and S3 go too, although neither speaker is linked to P1; an entry in
        // the profiles log records it.
        EXPECT_FALSE(fs::exists(SessionPaths::voiceDirectory(folder))) << c.name;
        EXPECT_FALSE(logs.messages("profiles").empty()) << c.name;
    }
}

TEST(MeetingVoiceScrub, EntriesOfPeopleMergedIntoTheForgottenOneOrOfNobodyGoThoseOfKnownPeopleStay) {
    World world;
    world.store().update([](SpeakerProfileDatabase& database) {
        database.profiles = {person("P2", "Bo")};
        // P9 leads to P1, so whatever names P9 is treated as naming the forgotten person. P8 leads
        // to P2, who is still known, so its entries stay.
        database.mergedInto = std::map<std::string, std::string>{{"P9", "P1"}, {"P8", "P2"}};
    });
    const fs::path folder = world.meeting();
    ForgetMeetingFixture::edit(folder, {link("S1", "P9"), link("S2", "P2"), link("S3", "P8")});
    // P7 is neither in the store nor merged into anyone. S3 has two matches, which shows that
    // matches are dropped one by one and not by speaker.
    ForgetMeetingFixture::recognise(folder, {{"S1", "P9"}, {"S2", "P2"}, {"S3", "P7"}, {"S3", "P8"}});

    scrubPerson(world, folder, "P1");
    // S1 is linked to P9 and so to P1, which removes c1 and T1. S3 is linked to P8, which leads to
    // P2, and keeps c3 and T3.
    EXPECT_EQ(voiceKeys(folder), (VoiceKeys{{"c2", "c3"}, {"T2", "T3"}}));
    EXPECT_EQ(recognisedPeople(folder), (std::vector<std::string>{"P2", "P8"}));

    // The same rule as a predicate: it holds for P1, for those merged into P1 and for ids that
    // lead to nobody in the store. A missing id does not match, so a speaker without a person is
    // left alone.
    const auto matches = VoiceProfileService::forgottenMatch("P1", world.people());
    const std::vector<std::pair<std::optional<std::string>, bool>> table{
        {"P1", true}, {"P9", true}, {"P7", true}, {"P2", false}, {"P8", false}, {std::nullopt, false}};
    for (const auto& [candidate, expected] : table) {
        EXPECT_EQ(matches(candidate), expected) << candidate.value_or("(none)");
    }
}

TEST(MeetingVoiceScrub, EachKindCleansWhatItMayAndSaysWhetherTheExportsAreDue) {
    struct Case {
        Kind kind;
        std::optional<std::string> person;
        // Whether exports are generated before the scrub; without them there is nothing to
        // rewrite.
        bool exports;
        std::optional<VoiceKeys> voice;
        std::optional<std::vector<std::string>> recognised;
        // The result expected from the scrub.
        bool rewrite;
    };
    const VoiceKeys withoutS1{{"c2", "c3"}, {"T2", "T3"}};
    const std::vector<std::string> both{"P1", "P2"};
    // Forgetting a sample removes the voice of P1's speaker but keeps the matches, so the names in
    // the exports still hold and no rewrite is due. Forgetting the profile also drops the match
    // with P1 and asks for a rewrite when exports exist. The kind all needs no person and clears
    // both folders. A sample request without a person has no speakers to clean and changes
    // nothing.
    const std::vector<Case> cases{
        {Kind::sample, "P1", true, withoutS1, both, false},
        {Kind::profile, "P1", true, withoutS1, std::vector<std::string>{"P2"}, true},
        {Kind::profile, "P1", false, withoutS1, std::vector<std::string>{"P2"}, false},
        {Kind::all, std::nullopt, true, std::nullopt, std::nullopt, true},
        {Kind::sample, std::nullopt, true, allVoiceKeys, both, false},
    };
    for (const Case& c : cases) {
        World world;
        world.savePeople({person("P1", "Ann"), person("P2", "Bo")});
        const fs::path folder = world.meeting();
        ForgetMeetingFixture::edit(folder, {link("S1", "P1")});
        ForgetMeetingFixture::recognise(folder, {{"S1", "P1"}, {"S2", "P2"}});
        // Written after the edit and the recognition result, so that the exports reflect both.
        if (c.exports) ForgetMeetingFixture::writeExports(folder, {{"P1", "Ann"}, {"P2", "Bo"}});
        const std::string label = std::string(rawValue(c.kind)) + (c.exports ? " with exports" : "");
        EXPECT_EQ(VoiceProfileService::scrub(folder, c.kind, c.person, world.store(), testsupport::testEnv()), c.rewrite) << label;
        EXPECT_EQ(voiceKeys(folder), c.voice) << label;
        EXPECT_EQ(recognisedPeople(folder), c.recognised) << label;
    }
}

TEST(MeetingVoiceScrub, AMeetingWithoutVoiceDataIsLeftAloneButItsExportsAreStillDue) {
    World world;
    world.savePeople({person("P1", "Ann")});
    const fs::path folder = world.meeting();
    SessionSpeakerStore::deleteVoiceData(folder, testsupport::testEnv());
    ForgetMeetingFixture::edit(folder, {link("S1", "P1")});
    ForgetMeetingFixture::writeExports(folder, {{"P1", "Ann"}});
    // The link from S1 to P1 lives in the edits, not in the voice data, so the exports can name
    // Ann even with no voice stored.
    EXPECT_TRUE(scrubPerson(world, folder, "P1"));
    // A scrub must not bring back folders that it found missing.
    EXPECT_FALSE(fs::exists(SessionPaths::voiceDirectory(folder)));
    EXPECT_FALSE(fs::exists(SessionPaths::recognitionDirectory(folder)));
}

TEST(MeetingVoiceScrub, AFolderWithoutAReadableManifestLosesItsVoiceFoldersWhole) {
    for (const Kind kind : {Kind::sample, Kind::profile, Kind::all}) {
        World world;
        const fs::path folder = world.meeting();
        ForgetMeetingFixture::recognise(folder, {{"S2", "P2"}});
        // The voice data and the recognition result are still intact; it is the manifest alone
        // that makes the folder unreadable as a meeting.
        testsupport::writeFile(SessionPaths::manifest(folder), "not json");
        LogCapture logs;
        EXPECT_FALSE(VoiceProfileService::scrub(folder, kind, std::string("P1"), world.store(), testsupport::testEnv()));
        EXPECT_FALSE(fs::exists(SessionPaths::voiceDirectory(folder))) << rawValue(kind);
        // A sample request leaves recognition results in place here as it does in a readable
        // meeting, while the other two kinds delete them along with the voice data.
        EXPECT_EQ(fs::exists(SessionPaths::recognitionDirectory(folder)), kind == Kind::sample) << rawValue(kind);
        EXPECT_FALSE(logs.messages("profiles").empty());
    }
}

// A write killed midway leaves its temporary file beside the voice data and
// the recognition results: the scrub removes it (it may hold the forgotten
// person's voice) and still cleans the rest entry by entry, so that the other
// speakers keep their voices.
TEST(MeetingVoiceScrub, AKilledWritesTemporaryFileGoesAndTheOtherSpeakersKeepTheirVoices) {
    World world;
    world.savePeople({person("P2", "Bo")});
    const fs::path folder = world.meeting();
    ForgetMeetingFixture::edit(folder, {link("S2", "P1")});
    ForgetMeetingFixture::recognise(folder, {{"S1", "P2"}, {"S2", "P1"}});
    // A dot, a UUID and ".tmp" form the name of a write's temporary file. That name sets these
    // files apart from an unexpected file such as notes.txt, which would cost the whole folder.
    const std::vector<fs::path> leftovers{
        SessionPaths::voiceDirectory(folder) / ".0F8FAD5B-D9CB-469F-A165-70867728950E.tmp",
        SessionPaths::recognitionDirectory(folder) / ".7C9E6679-7425-40DE-944B-E07FC1F90AE7.tmp"};
    // The text is cut off in the middle of a JSON object, so reading it as a result would look
    // like damage; it has to be removed by its name.
    for (const fs::path& leftover : leftovers) testsupport::writeFile(leftover, "{\"centroids\":");

    scrubPerson(world, folder, "P1");

    for (const fs::path& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
    // S2 was the one speaker linked to P1, so c2 and T2 go and the entries of S1 and S3 survive
    // the clean-up.
    EXPECT_EQ(voiceKeys(folder), (VoiceKeys{{"c1", "c3"}, {"T1", "T3"}}));
    EXPECT_EQ(recognisedPeople(folder), (std::vector<std::string>{"P2"}));
}

TEST(MeetingVoiceScrub, RecognitionResultsBesideUnexpectedFilesAreDeletedWhole) {
    World world;
    const fs::path folder = world.meeting();
    ForgetMeetingFixture::recognise(folder, {{"S2", "P2"}});
    testsupport::writeFile(SessionPaths::recognitionDirectory(folder) / "stray", "x");
    // Calls the removal of matches directly, without a scrub around it. The stray file keeps the
    // results from being sorted match by match, so the folder goes as a whole.
    VoiceProfileService::removeMatches(VoiceProfileService::forgottenMatch("P1", world.people()),
                                       SessionSpeakerStore::recognitionFiles(folder, testsupport::testEnv()), folder, testsupport::testEnv());
    EXPECT_FALSE(fs::exists(SessionPaths::recognitionDirectory(folder)));
}

TEST(MeetingVoiceScrub, OnlyRealMeetingFoldersAreListedInNameOrder) {
    World world;
    // A missing sessions root means that there are no meetings yet and is no error, unlike a root
    // that is a file, further down.
    EXPECT_TRUE(VoiceProfileService::sessionFolders(world.path("missing")).empty());

    const fs::path root = world.path("root");
    // B is made before A, so the expected order shows sorting by name. The hidden folder, the
    // folder without the .auren ending, the plain file F.auren and the link C.auren must each be
    // passed over.
    fs::create_directories(root / "B.auren");
    fs::create_directories(root / "A.auren");
    fs::create_directories(root / ".hidden.auren");
    fs::create_directories(root / "notes");
    testsupport::writeFile(root / "F.auren", "x");
    fs::create_directories(world.path("elsewhere.auren"));
    fs::create_directory_symlink(world.path("elsewhere.auren"), root / "C.auren");
    EXPECT_EQ(VoiceProfileService::sessionFolders(root),
              (std::vector<fs::path>{root / "A.auren", root / "B.auren"}));

    // A root that is itself a file fails when it is listed, while a path leading through a file
    // already fails when it is opened, hence the two messages.
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::sessionFolders(root / "F.auren"); }),
              AurenError::io("Cannot list the meetings folder: Not a directory."));
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::sessionFolders(root / "F.auren" / "x"); }),
              AurenError::io("Cannot open the meetings folder: Not a directory."));

    const std::vector<std::pair<fs::path, bool>> folders{
        {root / "A.auren", true},          {root / "C.auren", false}, {root / "F.auren", false},
        {root / "missing.auren", false}, {root / "F.auren" / "x", false}};
    // The form for a single folder returns the path or nothing. It gives nothing even for a path
    // that runs through a file, where listing throws.
    for (const auto& [url, isFolder] : folders) {
        EXPECT_EQ(VoiceProfileService::sessionFolder(url), isFolder ? std::optional<fs::path>(url) : std::nullopt)
            << url;
    }
}

TEST(MeetingVoiceScrub, GeneratedExportsAreARegularRecordOrNone) {
    World world;
    const fs::path folder = world.path("meeting.auren");
    fs::create_directories(folder);
    EXPECT_FALSE(VoiceProfileService::hasGeneratedExports(folder));
    // With a file in place of the exports folder there can be no record inside it, so the answer
    // is no and not an error.
    testsupport::writeFile(SessionPaths::exports(folder), "a file where the folder belongs");
    EXPECT_FALSE(VoiceProfileService::hasGeneratedExports(folder));
    fs::remove(SessionPaths::exports(folder));
    // A folder where the record belongs is neither a yes nor a no, so the check throws instead of
    // guessing. The file standing in for exports had to be removed first, or this path could not
    // be made.
    fs::create_directories(SessionPaths::generatedExports(folder));
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::hasGeneratedExports(folder); }),
              AurenError::invalidInput("A meeting's exports/.generated.json is not a regular file."));
    fs::remove(SessionPaths::generatedExports(folder));
    // The record's presence counts, not its contents: an empty object is enough.
    testsupport::writeFile(SessionPaths::generatedExports(folder), "{}");
    EXPECT_TRUE(VoiceProfileService::hasGeneratedExports(folder));
}

}  // namespace MeetingVoiceScrubTests
}  // namespace auren
