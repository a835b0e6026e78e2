/*
 * Follows requests to forget voices through their journal, where a request is written as pending,
 * then stored once the people store has changed, cleaned once the meetings are scrubbed, and done
 * once the exports are rewritten. The tests stop a request between these steps with a throwing
 * hook, a held lock or a blocked export, then hand the pending record to perform() and check that
 * it goes on from there. The journal also decides whether recognition is allowed and whether
 * recognised names may appear in exports. A fault sweep at the end repeats the forgetting of one
 * person with failures injected along the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/People/MeetingVoiceScrub.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "Workspace/People/ForgetMeetingFixture.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace VoiceForgettingTests {

namespace fs = std::filesystem;
using ForgetMeetingFixture::auErrorOf;
using ForgetMeetingFixture::allVoiceKeys;
using ForgetMeetingFixture::journalStates;
using ForgetMeetingFixture::link;
using ForgetMeetingFixture::plainExport;
using ForgetMeetingFixture::recognisedPeople;
using ForgetMeetingFixture::sessionIDOf;
using ForgetMeetingFixture::voiceKeys;
using ForgetMeetingFixture::VoiceKeys;
using ForgetMeetingFixture::World;
using PeopleStoreFixture::person;
using PeopleStoreFixture::sample;

// The journal lines of one request carried out to its end, in the order they are written. A second
// request adds its own lines after these.
const std::vector<std::string> finished{"pending", "stored", "cleaned", "done"};
// The journal of a request whose store step is complete but whose meetings are not all scrubbed;
// it still counts as pending.
const std::vector<std::string> storedOnly{"pending", "stored"};

// A database without an epoch counts as 0. The store step raises it by one, so the epoch shows how
// often that step ran: a resume that repeated it would give 2 instead of 1.
std::int64_t epochOf(const World& world) { return world.people().forgetEpoch.value_or(0); }

std::vector<std::string> peopleIDs(const World& world) { return PeopleStoreFixture::idsOf(world.people().profiles); }

// Journals a request as the common path would, without carrying it out.
ForgetRecord journal(const World& world, const VoiceProfileService::ForgetListing& listing, const std::string& id) {
    // The callback always returns a request, and the result is dereferenced without a check.
    return *world.store().appendForgetRecord([&](const SpeakerProfileDatabase& database) {
        ForgetRecord request = listing(database);
        // The listing says what to forget; the id and state are set here. A fixed id lets a test
        // find the request again or append a later line for it.
        request.id = id;
        request.state = ForgetRecord::pending;
        return std::optional<ForgetRecord>(request);
    });
}

// With no samples the request names no meeting, so the affected ones must be found by going
// through the sessions folder. One meeting is tied to P1 by a link made in an edit, the other by
// recognition. The result 0 counts forgotten samples, not people.
TEST(VoiceForgetting, APersonWithNoSamplesIsJournaledRemovedAndScrubbedFromEveryMeeting) {
    World world;
    const fs::path linked = world.meeting();
    const fs::path recognised = world.meeting();
    world.savePeople({person("P1", "Ann"), person("P2", "Bo", PeopleStoreFixture::kDay,
                                                   {sample("b1", sessionIDOf(recognised))})});
    ForgetMeetingFixture::edit(linked, {link("S1", "P1")});
    ForgetMeetingFixture::writeExports(linked, {{"P1", "Ann"}, {"P2", "Bo"}});
    // Ann must be in the export beforehand, or her absence at the end would prove nothing.
    ASSERT_NE(plainExport(linked).find("Ann"), std::string::npos);
    ForgetMeetingFixture::recognise(recognised, {{"S2", "P1"}, {"S3", "P2"}});

    EXPECT_EQ(VoiceProfileService::forgetPerson("P1", world.store(), world.sessions(), testsupport::testEnv()), 0);

    EXPECT_EQ(journalStates(world.store()), finished);
    const ForgetRecord request = world.store().forgetRecords().front();
    EXPECT_EQ(request.kind, ForgetRecord::Kind::profile);
    EXPECT_EQ(request.profileID, "P1");
    EXPECT_EQ(request.sampleIDs, std::vector<std::string>{});
    EXPECT_EQ(request.sessionIDs, std::vector<std::string>{});
    EXPECT_EQ(request.turnRememberOff, std::nullopt);
    EXPECT_EQ(peopleIDs(world), std::vector<std::string>{"P2"});
    EXPECT_EQ(epochOf(world), 1);
    // Only the forgotten person's speaker loses its voice data: S1 was P1 here, so c1 and T1 go.
    // In the other meeting P1 was S2, so c2 and T2 go while P2's recognition on S3 stays.
    EXPECT_EQ(voiceKeys(linked), (VoiceKeys{{"c2", "c3"}, {"T2", "T3"}}));
    EXPECT_EQ(voiceKeys(recognised), (VoiceKeys{{"c1", "c3"}, {"T1", "T3"}}));
    EXPECT_EQ(recognisedPeople(recognised), std::vector<std::string>{"P2"});
    EXPECT_EQ(plainExport(linked).find("Ann"), std::string::npos) << plainExport(linked);
    EXPECT_TRUE(world.store().pendingForgets().empty());
}

// forgetMeeting() is not given the sessions folder, as it only removes the samples taught by one
// meeting. Links to the person and the meeting's own voice data stay.
TEST(VoiceForgetting, ForgettingAMeetingsSamplesChangesOnlyThePeopleStore) {
    World world;
    const fs::path taught = world.meeting();
    const std::string taughtID = sessionIDOf(taught);
    world.savePeople({person("P1", "Ann", PeopleStoreFixture::kDay,
                             {sample("a1", taughtID), sample("a2", "ELSEWHERE")})});
    ForgetMeetingFixture::edit(taught, {link("S1", "P1")});

    // A meeting that taught nothing is no error: the request is journaled, runs to done and raises
    // the epoch, with 0 samples forgotten.
    EXPECT_EQ(VoiceProfileService::forgetMeeting("NOTHING-TAUGHT", world.store(), testsupport::testEnv()), 0);
    const ForgetRecord request = world.store().forgetRecords().front();
    EXPECT_EQ(request.kind, ForgetRecord::Kind::session);
    EXPECT_EQ(request.profileID, std::nullopt);
    EXPECT_EQ(request.sampleIDs, std::vector<std::string>{});
    EXPECT_EQ(request.sessionIDs, std::vector<std::string>{"NOTHING-TAUGHT"});
    EXPECT_EQ(journalStates(world.store()), finished);
    EXPECT_EQ(epochOf(world), 1);
    EXPECT_EQ(world.people().sampleCount(), 2U);

    // Of Ann's two samples only a1 came from this meeting, so one is counted and a2 stays with
    // her.
    EXPECT_EQ(VoiceProfileService::forgetMeeting(taughtID, world.store(), testsupport::testEnv()), 1);
    EXPECT_EQ(epochOf(world), 2);
    const SpeakerProfile kept = world.people().profiles.at(0);
    ASSERT_EQ(kept.samples.size(), 1U);
    EXPECT_EQ(kept.samples[0].id, "a2");
    EXPECT_EQ(voiceKeys(taught), allVoiceKeys) << "no meeting is scrubbed for a meeting's samples";
}

TEST(VoiceForgetting, AThrowingHookLeavesTheRequestStoredAndTheResumeDoesNotRepeatTheStoreStep) {
    World world;
    const fs::path first = world.meeting();
    const fs::path second = world.meeting();
    world.savePeople({person("P1", "Ann", PeopleStoreFixture::kDay, {sample("a1", sessionIDOf(first))}),
                      person("P2", "Bo")});
    ForgetMeetingFixture::edit(first, {link("S1", "P1")});
    ForgetMeetingFixture::edit(second, {link("S1", "P1")});
    const auto forgetAnn = [](const SpeakerProfileDatabase& database) {
        return VoiceProfileService::personForgetRequest("P1", database);
    };
    // The hook runs after the store step is journaled and before any meeting is scrubbed. Its
    // exception reaches the caller and leaves exactly that state behind, as a process ending there
    // would.
    EXPECT_THROW(VoiceProfileService::forget(world.store(), world.sessions(), false, forgetAnn,
                                             [] { throw std::runtime_error("stopped"); }, testsupport::testEnv()),
                 std::runtime_error);
    EXPECT_EQ(journalStates(world.store()), storedOnly);
    EXPECT_EQ(peopleIDs(world), std::vector<std::string>{"P2"});
    EXPECT_EQ(epochOf(world), 1);
    EXPECT_EQ(voiceKeys(first), allVoiceKeys);
    EXPECT_FALSE(VoiceProfileService::recognitionAllowed(world.store())) << "meetings may still hold the voice";

    const std::vector<ForgetRecord> pending = world.store().pendingForgets();
    ASSERT_EQ(pending.size(), 1U);
    // Returns 0 because the sample went in the first attempt's store step. The resume takes up the
    // work after that step, so the epoch stays at 1 while both meetings are scrubbed.
    EXPECT_EQ(VoiceProfileService::perform(pending[0], world.store(), world.sessions(), {}, testsupport::testEnv()), 0);
    EXPECT_EQ(epochOf(world), 1);
    EXPECT_EQ(journalStates(world.store()), finished);
    for (const auto& folder : {first, second}) {
        EXPECT_EQ(voiceKeys(folder), (VoiceKeys{{"c2", "c3"}, {"T2", "T3"}})) << folder;
    }
    EXPECT_TRUE(VoiceProfileService::recognitionAllowed(world.store()));

    // A finished request is left alone.
    EXPECT_EQ(VoiceProfileService::perform(pending[0], world.store(), world.sessions(), {}, testsupport::testEnv()), 0);
    EXPECT_EQ(journalStates(world.store()), finished);
}

TEST(VoiceForgetting, ABusyMeetingLeavesTheRequestUncleanedUntilAResumeScrubsEveryMeetingAgain) {
    World world;
    const fs::path free = world.meeting();
    const fs::path busy = world.meeting();
    world.savePeople({person("P1", "Ann", PeopleStoreFixture::kDay, {sample("a1", sessionIDOf(free))})});
    ForgetMeetingFixture::edit(free, {link("S1", "P1")});
    ForgetMeetingFixture::edit(busy, {link("S1", "P1")});
    // Ann's voice data as it was before the forget, kept so that it can be put back into the free
    // meeting further down.
    const auto untouched = SessionSpeakerStore::readVoiceData("run-1", free, testsupport::testEnv());
    const VoiceKeys scrubbed{{"c2", "c3"}, {"T2", "T3"}};
    {
        // The lock is held by another process, and only within this scope, so the resume below
        // finds the meeting free again.
        const testsupport::LockHolderProcess holder(busy / ".speakers.lock");
        LogCapture logs;
        // One busy meeting does not stop the others: the free one is scrubbed first or last all
        // the same, and the error counts only what remains. The request stays at stored until
        // every meeting is scrubbed.
        EXPECT_EQ(auErrorOf([&] { VoiceProfileService::forgetPerson("P1", world.store(), world.sessions(), testsupport::testEnv()); }),
                  AurenError::incomplete("The voices were forgotten, but 1 meeting could not be cleaned up yet; "
                                         "Murmel finishes this next time."));
        EXPECT_TRUE(logs.contains("Cannot remove forgotten voices from a meeting yet: unavailable"));
    }
    EXPECT_EQ(journalStates(world.store()), storedOnly);
    EXPECT_EQ(voiceKeys(free), scrubbed);
    EXPECT_EQ(voiceKeys(busy), allVoiceKeys);
    EXPECT_FALSE(VoiceProfileService::recognitionAllowed(world.store()));

    // The resume scrubs every meeting again, the one done before too.
    SessionSpeakerStore::writeVoiceData(*untouched, free, {.env = testsupport::testEnv()});
    const std::vector<ForgetRecord> pending = world.store().pendingForgets();
    ASSERT_EQ(pending.size(), 1U);
    EXPECT_EQ(VoiceProfileService::perform(pending[0], world.store(), world.sessions(), {}, testsupport::testEnv()), 0);
    EXPECT_EQ(journalStates(world.store()), finished);
    EXPECT_EQ(voiceKeys(free), scrubbed);
    EXPECT_EQ(voiceKeys(busy), scrubbed);
}

TEST(VoiceForgetting, ExportsThatCannotBeRewrittenLeaveTheRequestCleanedButNotDone) {
    World world;
    const fs::path folder = world.meeting();
    world.savePeople({person("P1", "Ann")});
    ForgetMeetingFixture::edit(folder, {link("S1", "P1")});
    ForgetMeetingFixture::writeExports(folder, {{"P1", "Ann"}});
    const fs::path blocked = SessionPaths::exportFile("txt", folder);
    fs::remove(blocked);
    // A folder that is not empty now stands where the text export belongs, so a file can neither
    // be written there nor be moved over it.
    fs::create_directories(blocked / "in-the-way");
    {
        LogCapture logs;
        EXPECT_EQ(auErrorOf([&] { VoiceProfileService::forgetPerson("P1", world.store(), world.sessions(), testsupport::testEnv()); }),
                  AurenError::incomplete("The voices were forgotten, but 1 meeting could not be cleaned up yet; "
                                         "Murmel finishes this next time."));
        // rfind with position 0 only matches at the start, so this checks the prefix and leaves
        // open the cause that follows it.
        EXPECT_EQ(logs.messages("profiles").front().rfind("Cannot rewrite a meeting's exports after a forget yet: ", 0),
                  0U);
    }
    // The request has reached cleaned because the voice data is gone from the meetings. That is
    // enough to allow recognition again, although the request is still pending for its exports.
    EXPECT_EQ(journalStates(world.store()), (std::vector<std::string>{"pending", "stored", "cleaned"}));
    EXPECT_TRUE(VoiceProfileService::recognitionAllowed(world.store())) << "the meetings are clean";

    fs::remove_all(blocked);
    EXPECT_EQ(VoiceProfileService::perform(world.store().pendingForgets().at(0), world.store(), world.sessions(), {}, testsupport::testEnv()), 0);
    EXPECT_EQ(journalStates(world.store()), (std::vector<std::string>{"pending", "stored", "cleaned", "done"}));
    EXPECT_EQ(plainExport(folder).find("Ann"), std::string::npos);
}

// The request names P1, the holder when it was written, but by the time it runs the sample belongs
// to P2. The store step must look up the present holder and journal that one, since the scrub goes
// by the person.
TEST(VoiceForgetting, ASampleMovedByAMergeScrubsItsNewHoldersSpeakersInTheSamplesMeeting) {
    World world;
    const fs::path taught = world.meeting();
    const fs::path other = world.meeting();
    world.savePeople({person("P1", "Ann", PeopleStoreFixture::kDay, {sample("a1", sessionIDOf(taught))}),
                      person("P2", "Bo")});
    ForgetMeetingFixture::edit(taught, {link("S2", "P2")});
    ForgetMeetingFixture::edit(other, {link("S2", "P2")});
    const ForgetRecord request = journal(
        world, [](const SpeakerProfileDatabase& db) { return VoiceProfileService::sampleForgetRequest("a1", db); },
        "REQUEST-1");
    EXPECT_EQ(request.profileID, "P1");
    // P1 is merged into P2 after the request was written.
    world.store().update([](SpeakerProfileDatabase& database) {
        // The samples are copied before the erase, which moves P2 from index 1 to index 0 and
        // takes P1's samples with it.
        database.profiles[1].samples = database.profiles[0].samples;
        database.profiles[1].embeddingModel = PeopleStoreFixture::kModel;
        database.profiles.erase(database.profiles.begin());
        database.mergedInto = std::map<std::string, std::string>{{"P1", "P2"}};
    });

    EXPECT_EQ(VoiceProfileService::perform(request, world.store(), world.sessions(), {}, testsupport::testEnv()), 1);
    EXPECT_EQ(world.store().storedForget("REQUEST-1")->profileID, "P2");
    EXPECT_EQ(world.people().sampleCount(), 0U);
    // P2 was linked to S2 in both meetings, but only the meeting that taught a1 loses c2 and T2.
    EXPECT_EQ(voiceKeys(taught), (VoiceKeys{{"c1", "c3"}, {"T1", "T3"}}));
    EXPECT_EQ(voiceKeys(other), allVoiceKeys) << "a sample's request scrubs only the sample's meeting";
    EXPECT_EQ(journalStates(world.store()), finished);
}

// The meeting is moved out of the sessions folder with Ann's link still in it, so a scrub that
// followed the dots in the id would show in its voice keys.
TEST(VoiceForgetting, ASampleRequestBuildsNoPathFromAMeetingIDThatIsNotAToken) {
    World world;
    const fs::path meeting = world.meeting();
    const std::string sessionID = sessionIDOf(meeting);
    fs::create_directories(world.path("Outside"));
    const fs::path outside = world.path("Outside") / meeting.filename();
    fs::rename(meeting, outside);
    world.savePeople({person("P1", "Ann")});
    ForgetMeetingFixture::edit(outside, {link("S1", "P1")});
    const ForgetRecord request = journal(
        world,
        [&](const SpeakerProfileDatabase&) {
            // Built by hand, because the id must hold a path and the store has no sample a1 from
            // which a listing could be made.
            ForgetRecord made;
            made.kind = ForgetRecord::Kind::sample;
            made.profileID = "P1";
            made.sampleIDs = std::vector<std::string>{"a1"};
            made.sessionIDs = std::vector<std::string>{"../Outside/" + sessionID};
            return made;
        },
        "REQUEST-2");
    // Nothing matches, neither a sample in the store nor a usable meeting id, and the request
    // still runs to done instead of staying pending for ever.
    EXPECT_EQ(VoiceProfileService::perform(request, world.store(), world.sessions(), {}, testsupport::testEnv()), 0);
    EXPECT_EQ(voiceKeys(outside), allVoiceKeys);
    EXPECT_EQ(journalStates(world.store()), finished);
}

TEST(VoiceForgetting, ForgettingEverythingWithRememberOffTurnsItOffInTheStoreStep) {
    World world;
    const fs::path first = world.meeting();
    const fs::path second = world.meeting();
    world.savePeople({person("P1", "Ann", PeopleStoreFixture::kDay, {sample("a1", sessionIDOf(first))}),
                      person("P2", "Bo", PeopleStoreFixture::kDay, {sample("b1", sessionIDOf(second))})});
    ForgetMeetingFixture::recognise(first, {{"S1", "P1"}});
    ForgetMeetingFixture::writeExports(first, {{"P1", "Ann"}});
    ASSERT_NE(plainExport(first).find("Ann"), std::string::npos);

    std::optional<SpeakerProfileDatabase> afterStoreStep;
    // The hook copies the people store between the store step and the scrub. It shows that
    // remembering is switched off together with the removal of the samples and not at the end of
    // the request.
    EXPECT_EQ(VoiceProfileService::forget(world.store(), world.sessions(), true, VoiceProfileService::allForgetRequest,
                                          [&] { afterStoreStep = world.people(); }, testsupport::testEnv()),
              2);
    ASSERT_TRUE(afterStoreStep);
    EXPECT_FALSE(afterStoreStep->rememberVoices);
    EXPECT_EQ(afterStoreStep->sampleCount(), 0U);
    const ForgetRecord request = world.store().forgetRecords().front();
    EXPECT_EQ(request.kind, ForgetRecord::Kind::all);
    EXPECT_EQ(request.turnRememberOff, true);
    EXPECT_EQ(request.sampleIDs, (std::vector<std::string>{"a1", "b1"}));
    // Forgetting everything removes the voices, not the people: both stay in the store without
    // samples.
    EXPECT_EQ(peopleIDs(world), (std::vector<std::string>{"P1", "P2"}));
    for (const auto& folder : {first, second}) {
        EXPECT_FALSE(fs::exists(SessionPaths::voiceDirectory(folder))) << folder;
        EXPECT_FALSE(fs::exists(SessionPaths::recognitionDirectory(folder))) << folder;
    }
    EXPECT_EQ(plainExport(first).find("Ann"), std::string::npos);
    EXPECT_EQ(journalStates(world.store()), finished);

    EXPECT_EQ(VoiceProfileService::forgetAll(world.store(), world.sessions(), testsupport::testEnv()), 0);
    EXPECT_EQ(world.store().forgetRecords().at(4).turnRememberOff, std::nullopt);
}

TEST(VoiceForgetting, ListingsRefuseWhatDoesNotExistAndNameSamplesAndMeetingsInStoredOrder) {
    World world;
    world.savePeople({person("P1", "Ann", PeopleStoreFixture::kDay,
                             {sample("a1", "M2"), sample("a2", "M1"), sample("a3", "M3")})});
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::forgetSample("nope", world.store(), world.sessions(), testsupport::testEnv()); }),
              AurenError::invalidInput("There is no voice sample nope."));
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::forgetPerson("nobody", world.store(), world.sessions(), testsupport::testEnv()); }),
              AurenError::invalidInput("There is no person nobody."));
    // The listing refuses an unknown id before anything is written, so a refused request does not
    // even create the journal.
    EXPECT_FALSE(fs::exists(world.store().forgetJournalURL()));

    const SpeakerProfileDatabase database = world.people();
    const ForgetRecord personRequest = VoiceProfileService::personForgetRequest("P1", database);
    EXPECT_EQ(personRequest.sampleIDs, (std::vector<std::string>{"a1", "a2", "a3"}));
    // The meetings follow the order of the samples that name them, M2 before M1, and are not
    // sorted.
    EXPECT_EQ(personRequest.sessionIDs, (std::vector<std::string>{"M2", "M1", "M3"}));
    const ForgetRecord one = VoiceProfileService::sampleForgetRequest("a2", database);
    EXPECT_EQ(one.profileID, "P1");
    EXPECT_EQ(one.sessionIDs, std::vector<std::string>{"M1"});
}

// Ann is only recognised in this meeting, not linked by hand. Her name is left out of the
// rewritten export although the pending request is for Bo, so the rule covers recognised names as
// a whole and not just those of the person being forgotten.
TEST(VoiceForgetting, APendingForgetKeepsRecognisedNamesOutOfRewrittenExports) {
    World world;
    const fs::path folder = world.meeting();
    world.savePeople({person("P1", "Ann"), person("P2", "Bo")});
    ForgetMeetingFixture::recognise(folder, {{"S1", "P1"}});
    ForgetMeetingFixture::writeExports(folder, {{"P1", "Ann"}, {"P2", "Bo"}});
    ASSERT_NE(plainExport(folder).find("Ann"), std::string::npos);

    // Bo's forget is journaled and its meetings not cleaned yet; Ann's
    // meeting is rewritten meanwhile (as a merge finishing would).
    journal(
        world, [](const SpeakerProfileDatabase& db) { return VoiceProfileService::personForgetRequest("P2", db); },
        "REQUEST-3");
    VoiceProfileService::rewriteExports(folder, world.store(), testsupport::testEnv());
    EXPECT_EQ(plainExport(folder).find("Ann"), std::string::npos) << plainExport(folder);

    // The line is appended by hand, with no store step or scrub behind it. The journal alone lifts
    // the restriction, and the name returns at the next rewrite; an export already written does
    // not change by itself.
    world.store().appendForgetRecord(ForgetRecord::cleanedLine("REQUEST-3"));
    VoiceProfileService::rewriteExports(folder, world.store(), testsupport::testEnv());
    EXPECT_NE(plainExport(folder).find("Ann"), std::string::npos) << plainExport(folder);
}

// --- Faults at every step ---

// Ann (P1) with a sample of the one meeting, where she is linked to S1 and
// named in the exports; Bo (P2) without samples.
void makeAnnsMeeting(const fs::path& root) {
    // Each function of the sweep opens its own World on the same folder, so what one leaves for
    // the next is only what reached the disk.
    const World world(root);
    const fs::path meeting = world.meeting();
    world.savePeople({person("P1", "Ann", PeopleStoreFixture::kDay, {sample("a1", sessionIDOf(meeting))}),
                      person("P2", "Bo")});
    ForgetMeetingFixture::edit(meeting, {link("S1", "P1")});
    ForgetMeetingFixture::writeExports(meeting, {{"P1", "Ann"}, {"P2", "Bo"}});
}

// The environment goes to the store and to the service, so that faults can strike the journal and
// the people store as well as the scrubbing of the meeting.
void forgetAnn(const fs::path& root, const SystemEnv& env) {
    const World world(root);
    VoiceProfileService::forgetPerson("P1", world.store(env), world.sessions(), env);
}

// What a resume does: carry out every pending request, then ask again when
// Ann is still there (the request never reached the journal).
void resumeThenForgetAnn(const fs::path& root, const SystemEnv& env) {
    const World world(root);
    const SpeakerProfileStore store = world.store(env);
    // Pending requests come first, since one of them may already remove Ann. Asking for her again
    // after that would throw, as there would be no person P1.
    for (const ForgetRecord& request : store.pendingForgets()) {
        VoiceProfileService::perform(request, store, world.sessions(), {}, env);
    }
    const auto ids = peopleIDs(world);
    if (std::find(ids.begin(), ids.end(), "P1") != ids.end()) forgetAnn(root, env);
}

// While a request is pending only that shows (with whether its store step
// was journaled, after which Ann must be gone); otherwise the people, the
// meeting's voice data and whether its exports name Ann.
std::string forgetView(const fs::path& root) {
    const World world(root);
    const fs::path meeting = testsupport::FaultSweep::onlyFolderIn(world.sessions());
    const auto states = journalStates(world.store());
    const auto ids = peopleIDs(world);
    const bool annThere = std::find(ids.begin(), ids.end(), "P1") != ids.end();
    const bool stored = std::find(states.begin(), states.end(), "stored") != states.end();
    // Throws instead of returning a view, so that this state cannot pass as one of the views the
    // sweep accepts.
    if (stored && annThere) throw std::runtime_error("the store step is journaled, but Ann is still there");
    const auto keys = voiceKeys(meeting);
    const bool named = plainExport(meeting).find("Ann") != std::string::npos;
    // Until the request is done the meeting may be scrubbed in part, so its contents are left out;
    // otherwise the view would differ with the exact point of the fault.
    if (!world.store().pendingForgets().empty()) return std::string("forget under way") + (stored ? ", stored" : "");
    // A completed forget reads "people P2; centroids c2 c3; exports without Ann", as c1 belonged
    // to the speaker S1 linked to her.
    std::string view = "people";
    for (const auto& id : ids) view += " " + id;
    if (keys) {
        view += "; centroids";
        for (const auto& cluster : keys->centroids) view += " " + cluster;
    } else {
        view += "; voice data deleted whole";
    }
    return view + (named ? "; exports name Ann" : "; exports without Ann");
}

// A fault at any step of forgetting a person leaves the request not yet
// journaled, or pending (before or after its store step), or done; a resume
// finishes it, and Ann is never back once the store step is journaled. The
// meeting's other voices may go too where the scrub cannot clean it safely.
TEST(VoiceForgettingFaultSweep, AFaultAtAnyStepLeavesTheRequestToResumeOrDone) {
    const auto counts = testsupport::FaultSweep::run({
        .name = "forget journal",
        .prepare = makeAnnsMeeting,
        .operate = forgetAnn,
        .state = forgetView,
        .repeat = resumeThenForgetAnn,
        .between = {"forget under way", "forget under way, stored"},
        // What the scrub does with a meeting whose manifest cannot be read,
        // or whose voice folder holds a file it does not know (the
        // temporary file of a write killed before).
        .alsoAfter = {"people P2; voice data deleted whole; exports without Ann"},
    });
    // Lower bounds on the faults met. If the environment no longer reached the code under test,
    // the sweep could pass with hardly a fault injected, and these checks would fail instead.
    EXPECT_GE(counts.errors, 10);
    EXPECT_GE(counts.powerLossPoints, 5);
}

}  // namespace VoiceForgettingTests
}  // namespace auren
