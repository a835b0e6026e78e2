/*
 * Exercises resumePendingForgets, which carries out the requests a people store's journal still
 * holds, and the sweep of left-over render folders. The resume tests build a World, append journal
 * lines by hand in the state an interrupted run would leave, resume, and read the journal, the
 * people and the log back. Once the requests are finished the journal is compacted to nothing;
 * when one fails, the resume throws and the lines stay for the next try. The sweep test needs no
 * World and works on two temporary folders.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/People/ForgetResume.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DiarizerVoiceSampleExtractor.hpp"
#include "Workspace/People/ForgetMeetingFixture.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ForgetResumeTests {

namespace fs = std::filesystem;
using ForgetMeetingFixture::auErrorOf;
using ForgetMeetingFixture::journalStates;
using ForgetMeetingFixture::link;
using ForgetMeetingFixture::sessionIDOf;
using ForgetMeetingFixture::World;
using PeopleStoreFixture::person;
using PeopleStoreFixture::sample;

// Leaves the person, sample and session fields unset; a test fills in those its kind needs before
// appending the record.
ForgetRecord request(const std::string& id, ForgetRecord::Kind kind) {
    ForgetRecord record;
    record.id = id;
    record.kind = kind;
    record.state = ForgetRecord::pending;
    return record;
}

TEST(ForgetResume, AnEmptyOrMissingJournalIsLeftAloneAndFinishedRequestsAreCompactedAway) {
    World world;
    VoiceProfileService::resumePendingForgets(world.store(), world.sessions(), testsupport::testEnv());
    // A resume with nothing to do must not create the journal file as a side effect.
    EXPECT_FALSE(fs::exists(world.store().forgetJournalURL()));

    world.savePeople({person("P1", "Ann")});
    // The kind is all, so P1 still being there afterwards shows that the done line, matched by its
    // id, kept the request from running.
    world.store().appendForgetRecord(request("REQUEST-1", ForgetRecord::Kind::all));
    world.store().appendForgetRecord(ForgetRecord::doneLine("REQUEST-1"));
    VoiceProfileService::resumePendingForgets(world.store(), world.sessions(), testsupport::testEnv());
    EXPECT_EQ(world.store().forgetRecords(), std::vector<ForgetRecord>{});
    EXPECT_EQ(PeopleStoreFixture::idsOf(world.people().profiles), std::vector<std::string>{"P1"})
        << "a finished request is not carried out again";
}

TEST(ForgetResume, AMergeWhoseStoreWriteNeverHappenedIsDroppedWithNothingChanged) {
    World world;
    world.savePeople({person("P1", "Ann"), person("P2", "Bo")});
    // A merge is journaled before the people store changes. A pending line while P1 is still in
    // the store is therefore what an interruption between those two steps leaves.
    ForgetRecord merge = request("MERGE-1", ForgetRecord::Kind::merge);
    merge.profileID = "P1";
    merge.targetProfileID = "P2";
    world.store().appendForgetRecord(merge);
    const SpeakerProfileDatabase before = world.people();

    LogCapture logs;
    VoiceProfileService::resumePendingForgets(world.store(), world.sessions(), testsupport::testEnv());
    EXPECT_TRUE(logs.contains("Dropped a merge whose store write never happened"));
    // A dropped merge counts as finished too, so its line is compacted away instead of being tried
    // again at each resume.
    EXPECT_TRUE(logs.contains("Finished a pending forget (merge)"));
    EXPECT_EQ(world.store().forgetRecords(), std::vector<ForgetRecord>{});
    EXPECT_EQ(world.people(), before);
}

TEST(ForgetResume, AFailingRequestDoesNotStopALaterOneButKeepsTheJournalUncompacted) {
    World world;
    const fs::path busy = world.meeting();
    world.savePeople({person("P1", "Ann"), person("P2", "Bo", PeopleStoreFixture::kDay, {sample("b1", "M-9")})});
    ForgetMeetingFixture::edit(busy, {link("S1", "P1")});
    ForgetRecord first = request("REQUEST-1", ForgetRecord::Kind::profile);
    first.profileID = "P1";
    first.sampleIDs = std::vector<std::string>{};
    first.sessionIDs = std::vector<std::string>{};
    world.store().appendForgetRecord(first);
    ForgetRecord second = request("REQUEST-2", ForgetRecord::Kind::session);
    // No meeting M-9 was made, so this request does not depend on the locked meeting; its visible
    // effect is that sample b1 leaves the store.
    second.sampleIDs = std::vector<std::string>{"b1"};
    second.sessionIDs = std::vector<std::string>{"M-9"};
    world.store().appendForgetRecord(second);
    {
        // Another process holds the speakers lock of the meeting that links S1 to P1, so REQUEST-1
        // cannot clean it. The holder goes out of scope at the end of this block, before the
        // second resume.
        const testsupport::LockHolderProcess holder(busy / ".speakers.lock");
        LogCapture logs;
        EXPECT_EQ(auErrorOf([&] { VoiceProfileService::resumePendingForgets(world.store(), world.sessions(), testsupport::testEnv()); }),
                  AurenError::incomplete(
                      "An earlier request to forget voices is not finished yet; Murmel retries it next time."));
        EXPECT_TRUE(logs.contains("A pending forget is still unfinished: incomplete"));
        EXPECT_TRUE(logs.contains("Finished a pending forget (session)"));
    }
    // The first two lines are the appended requests. Each request then reaches stored, but the
    // cleaned and done lines belong to REQUEST-2, as REQUEST-1 stops at the locked meeting. One
    // unfinished request is enough to keep all six lines.
    EXPECT_EQ(journalStates(world.store()),
              (std::vector<std::string>{"pending", "pending", "stored", "stored", "cleaned", "done"}));
    // Sample b1 is gone although the request before its own failed.
    EXPECT_EQ(world.people().sampleCount(), 0U);
    // The lines are folded by request id: REQUEST-2 ends in done and drops out, while REQUEST-1,
    // last seen as stored, still counts as pending.
    const std::vector<ForgetRecord> pending = world.store().pendingForgets();
    ASSERT_EQ(pending.size(), 1U);
    EXPECT_EQ(pending[0].id, "REQUEST-1");

    // With the lock released, the same call picks REQUEST-1 up where it stopped and may then
    // compact the journal.
    VoiceProfileService::resumePendingForgets(world.store(), world.sessions(), testsupport::testEnv());
    EXPECT_EQ(world.store().forgetRecords(), std::vector<ForgetRecord>{});
}

TEST(ForgetResume, OnlyOldRenderFoldersAreSweptAndALinkIsNeverFollowed) {
    testsupport::TemporaryFolder folder;
    testsupport::TemporaryFolder elsewhere;
    // Seven hours counts as old and a folder just made does not; the test pins no exact limit
    // between the two.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours{7};
    const auto makeFolder = [&](const fs::path& path, bool aged) {
        fs::create_directories(path / "inner");
        testsupport::writeFile(path / "inner" / "render.wav", "RIFF");
        // The age is set after the contents are made, because adding an entry renews a folder's
        // modification time.
        if (aged) fs::last_write_time(path, old);
    };
    // This is the one entry that meets each condition. Of the others, auren-voice-new is too
    // young, other-old lacks the name prefix, auren-voice-file is not a folder, and
    // auren-voice-link is a link.
    makeFolder(folder / "auren-voice-old", true);
    makeFolder(folder / "auren-voice-new", false);
    makeFolder(folder / "other-old", true);
    makeFolder(elsewhere / "auren-voice-target", true);
    testsupport::writeFile(folder / "auren-voice-file", "x");
    fs::last_write_time(folder / "auren-voice-file", old);
    // The target is itself old and named like a render folder, so a sweep that looked through the
    // link would take it for one.
    fs::create_directory_symlink(elsewhere / "auren-voice-target", folder / "auren-voice-link");

    EXPECT_EQ(DiarizerVoiceSampleExtractor::removeStaleRenders(folder.path(), std::chrono::system_clock::now()), 1);
    EXPECT_FALSE(fs::exists(folder / "auren-voice-old"));
    for (const char* kept : {"auren-voice-new", "other-old", "auren-voice-file", "auren-voice-link"}) {
        // symlink_status looks at the link itself, so this shows that the link stayed; whether its
        // target survived is checked separately below.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / kept))) << kept;
    }
    EXPECT_TRUE(fs::exists(elsewhere / "auren-voice-target" / "inner" / "render.wav"));
    // A folder that does not exist gives a count of 0, not an error.
    EXPECT_EQ(DiarizerVoiceSampleExtractor::removeStaleRenders(folder / "missing", std::chrono::system_clock::now()), 0);
}

}  // namespace ForgetResumeTests
}  // namespace auren
