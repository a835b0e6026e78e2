/*
 * Tests what can be done with the people in the store besides forgetting them: switching
 * remembering and suggestions, renaming, merging and calibrating. Each test saves people in a
 * World, calls VoiceProfileService and reads the store back; refused calls are compared with a
 * snapshot taken before. Merges are followed further, through the journal states pending, stored
 * and done, and into the meetings, whose matches and exports must move from the merged person to
 * the target. The sweep at the end repeats such a merge with faults and resumes it, using the free
 * functions above it as its steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/People/ForgetResume.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"
#include "Workspace/People/ForgetMeetingFixture.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace PeopleManagementTests {

namespace fs = std::filesystem;
using ForgetMeetingFixture::auErrorOf;
using ForgetMeetingFixture::inodeOf;
using ForgetMeetingFixture::journalStates;
using ForgetMeetingFixture::plainExport;
using ForgetMeetingFixture::recognisedPeople;
using ForgetMeetingFixture::sessionIDOf;
using ForgetMeetingFixture::World;
using PeopleStoreFixture::at;
using PeopleStoreFixture::person;
using PeopleStoreFixture::sample;

// The seconds of speech decide which of two samples from the same meeting survives a merge.
VoiceprintSample timed(const std::string& id, const std::string& session, double seconds) {
    VoiceprintSample value = sample(id, session);
    value.speechSeconds = seconds;
    return value;
}

std::vector<std::string> sampleIDsOf(const SpeakerProfile& profile) {
    std::vector<std::string> ids;
    for (const auto& held : profile.samples) ids.push_back(held.id);
    return ids;
}

TEST(PeopleManagement, RememberingOffKeepsSamplesUnlessForgettingAndOnNeverForgets) {
    struct RememberCase {
        bool on;
        bool forgetExisting;
        std::int64_t forgotten;
        std::size_t samplesLeft;
    };
    // The second row asks to forget while turning remembering on; the request to forget is ignored
    // and both samples stay. In the third row a1 and a2 are removed, so the call returns 2.
    for (const RememberCase& given : std::vector<RememberCase>{{false, false, 0, 2}, {true, true, 0, 2}, {false, true, 2, 0}}) {
        World world;
        world.savePeople({person("P1", "Ann", at(0), {sample("a1", "M-1"), sample("a2", "M-2")})});
        EXPECT_EQ(VoiceProfileService::setRemember(given.on, given.forgetExisting, world.store(), world.sessions(), testsupport::testEnv()),
                  given.forgotten);
        EXPECT_EQ(world.people().rememberVoices, given.on);
        EXPECT_EQ(world.people().sampleCount(), given.samplesLeft);
    }
}

TEST(PeopleManagement, SuggestionsAndRenameAddressAKnownPersonAndClearTheProvisionalMark) {
    World world;
    SpeakerProfile ann = person("P1", "Ann");
    ann.provisional = true;
    world.savePeople({ann, person("P2", "Bo")});
    // The spaces around the name are trimmed before it is saved, and choosing a name settles a
    // provisional person.
    VoiceProfileService::rename("P1", "  Annie  ", world.store());
    VoiceProfileService::setSuggestions(true, "P2", world.store());
    const SpeakerProfileDatabase people = world.people();
    EXPECT_EQ(people.profiles[0].displayName, "Annie");
    // The mark is unset, not set to false.
    EXPECT_EQ(people.profiles[0].provisional, std::nullopt);
    EXPECT_TRUE(people.profiles[1].recognitionEnabled);

    // A space and a tab trim to nothing, which is refused like a missing name.
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::rename("P1", " \t", world.store()); }),
              AurenError::invalidInput("Give the new name."));
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::rename("P9", "Cy", world.store()); }),
              AurenError::invalidInput("There is no person P9; list people with murmel people list."));
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::setSuggestions(false, "P9", world.store()); }),
              AurenError::invalidInput("There is no person P9; list people with murmel people list."));
    // Compared as a whole, so none of the three refused calls may have changed anything, the other
    // person included.
    EXPECT_EQ(world.people(), people);
}

TEST(PeopleManagement, MergingCombinesSamplesModelsAndFlagsIntoTheTarget) {
    struct MergeCase {
        const char* what;
        std::vector<VoiceprintSample> from;
        std::vector<VoiceprintSample> into;
        std::vector<std::string> kept;
    };
    // Samples compete within a meeting. In the third row f1 has 30 seconds of M-1 against 20 for
    // t1 and replaces it, while f2 comes along with just 5 seconds because the target has nothing
    // from M-2. In the last row 20 equals 20, so the target's t1 stays.
    const std::vector<MergeCase> cases{
        {"into a person without samples", {timed("f1", "M-1", 10)}, {}, {"f1"}},
        {"neither has samples", {}, {}, {}},
        {"the longer speech of one meeting stays", {timed("f1", "M-1", 30), timed("f2", "M-2", 5)},
         {timed("t1", "M-1", 20)}, {"f1", "f2"}},
        {"a tie keeps the target's", {timed("f1", "M-1", 20)}, {timed("t1", "M-1", 20)}, {"t1"}},
    };
    for (const auto& given : cases) {
        World world;
        // Fay carries the values that must win: the self mark, the earlier creation at -5 and the
        // later use at 50 against Tom's 10. Tom's provisional mark has to disappear, while his id
        // and name stay.
        SpeakerProfile from = person("F", "Fay", at(50), given.from);
        from.isSelf = true;
        from.createdAt = at(-5);
        SpeakerProfile into = person("T", "Tom", at(10), given.into);
        into.provisional = true;
        world.savePeople({from, into});
        VoiceProfileService::merge("F", "T", world.store(), world.sessions(), testsupport::testEnv());

        const SpeakerProfileDatabase people = world.people();
        ASSERT_EQ(people.profiles.size(), 1U) << given.what;
        const SpeakerProfile& merged = people.profiles[0];
        EXPECT_EQ(merged.id, "T") << given.what;
        EXPECT_EQ(merged.displayName, "Tom") << given.what;
        EXPECT_EQ(sampleIDsOf(merged), given.kept) << given.what;
        // The model describes the samples, so it must be set when the merged person holds some and
        // unset when there are none.
        EXPECT_EQ(merged.embeddingModel,
                  given.kept.empty() ? std::nullopt : std::optional<EmbeddingModelID>(PeopleStoreFixture::kModel))
            << given.what;
        EXPECT_TRUE(merged.isSelf) << given.what;
        EXPECT_EQ(merged.createdAt, at(-5)) << given.what;
        EXPECT_EQ(merged.lastUsedAt, at(50)) << given.what;
        EXPECT_EQ(merged.provisional, std::nullopt) << given.what;
        // The store remembers where F went, so that a meeting still naming F can be led to T
        // later.
        EXPECT_EQ(people.mergedInto, (std::map<std::string, std::string>{{"F", "T"}})) << given.what;
        // Pending is journaled before the store changes and stored after it; done follows once the
        // meetings have been dealt with.
        EXPECT_EQ(journalStates(world.store()), (std::vector<std::string>{"pending", "stored", "done"})) << given.what;
    }
}

TEST(PeopleManagement, MergingRefusesTheSamePersonPeopleBeingForgottenAndDifferentModels) {
    World world;
    SpeakerProfile other = person("T", "Tom", at(0), {sample("t1", "M-1")});
    // Distances between embeddings of different models mean nothing, so samples of this revision
    // must not end up in one person with those of the fixture's model.
    other.embeddingModel = EmbeddingModelID{"voice-model", "r2"};
    world.savePeople({person("F", "Fay", at(0), {sample("f1", "M-2")}), other, person("G", "Gil")});
    const SpeakerProfileDatabase before = world.people();

    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::merge("F", "F", world.store(), world.sessions(), testsupport::testEnv()); }),
              AurenError::invalidInput("Choose two different people to merge."));
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::merge("F", "T", world.store(), world.sessions(), testsupport::testEnv()); }),
              AurenError::invalidInput("These two people have voice samples from different speaker models, so they "
                                       "can't be merged. Forget one person's samples first."));
    EXPECT_EQ(world.people(), before);
    // Two merges were refused but there is one line: the same person twice is turned down before
    // the journal is touched, whereas differing models are found after the pending line is
    // written.
    EXPECT_EQ(journalStates(world.store()), std::vector<std::string>{"pending"});
    {
        LogCapture logs;
        // The resume sees that F is still in the store and drops the request, so a refused merge
        // is not tried again.
        VoiceProfileService::resumePendingForgets(world.store(), world.sessions(), testsupport::testEnv());
        EXPECT_TRUE(logs.contains("Dropped a merge whose store write never happened"));
    }
    EXPECT_EQ(world.people(), before);

    // The request is appended but not carried out, which leaves G in the middle of being forgotten
    // for the merge below.
    ForgetRecord forgetting = VoiceProfileService::personForgetRequest("G", world.people());
    forgetting.id = "FORGET-1";
    forgetting.state = ForgetRecord::pending;
    world.store().appendForgetRecord(forgetting);
    EXPECT_EQ(auErrorOf([&] { VoiceProfileService::merge("F", "G", world.store(), world.sessions(), testsupport::testEnv()); }),
              AurenError::unavailable("One of these people is being forgotten; try the merge again in a moment."));
    // The one request left is FORGET-1. This refusal comes before the journal is touched, so there
    // is no merge line to drop later.
    EXPECT_EQ(world.store().pendingForgets().size(), 1U) << "nothing journaled";
}

TEST(PeopleManagement, AMergePointsMeetingsNamingTheMergedPersonAtTheTargetAndLeavesOthersAlone) {
    World world;
    // The three meetings differ in their recognition results: one names F, one names somebody
    // else, and one has none.
    const fs::path named = world.meeting();
    const fs::path otherPerson = world.meeting();
    const fs::path unrecognised = world.meeting();
    world.savePeople({person("F", "Fay"), person("T", "Tom"), person("O", "Oli")});
    ForgetMeetingFixture::recognise(named, {{"S1", "F"}});
    ForgetMeetingFixture::recognise(otherPerson, {{"S2", "O"}});
    for (const auto& folder : {named, otherPerson, unrecognised}) {
        // Exports are written before the merge so that the first meeting has an old name to lose
        // and the last one a file whose inode can be compared.
        ForgetMeetingFixture::writeExports(folder, {{"F", "Fay"}, {"T", "Tom"}, {"O", "Oli"}});
    }
    const ino_t untouchedExport = inodeOf(SessionPaths::exportFile("txt", unrecognised));

    VoiceProfileService::merge("F", "T", world.store(), world.sessions(), testsupport::testEnv());

    EXPECT_EQ(recognisedPeople(named), std::vector<std::string>{"T"});
    // The name comes from the match of S1, so finding Tom shows that the exports were written
    // again after the match was changed.
    EXPECT_NE(plainExport(named).find("Tom"), std::string::npos) << plainExport(named);
    EXPECT_EQ(recognisedPeople(otherPerson), std::vector<std::string>{"O"});
    EXPECT_EQ(recognisedPeople(unrecognised), std::nullopt);
    // A meeting that does not name the merged person is skipped, so its export file is not even
    // replaced by an equal one.
    EXPECT_EQ(inodeOf(SessionPaths::exportFile("txt", unrecognised)), untouchedExport);
}

TEST(PeopleManagement, RetargetingFollowsAChainOfMergesToTheLastPerson) {
    World world;
    const fs::path folder = world.meeting();
    world.savePeople({person("A", "Ann"), person("B", "Bo"), person("C", "Cy")});
    // After both merges A leads to B and B to C. The meeting has no recognition result at this
    // point, so neither merge has anything to change in it.
    VoiceProfileService::merge("A", "B", world.store(), world.sessions(), testsupport::testEnv());
    VoiceProfileService::merge("B", "C", world.store(), world.sessions(), testsupport::testEnv());
    // A meeting still naming A, as one that could not be updated would.
    ForgetMeetingFixture::recognise(folder, {{"S1", "A"}});
    // Called for A, which must end at C and not at B, as B is no longer in the store either.
    VoiceProfileService::retarget("A", folder, world.store(), testsupport::testEnv());
    EXPECT_EQ(recognisedPeople(folder), std::vector<std::string>{"C"});
}

TEST(PeopleManagement, AMergeFinishingWhileAnotherForgetIsPendingExportsNoRecognisedName) {
    World world;
    const fs::path folder = world.meeting();
    world.savePeople({person("A", "Ann"), person("T", "Tom"), person("B", "Bo")});
    ForgetMeetingFixture::recognise(folder, {{"S1", "A"}});
    // These exports are written with recognition applied and no forget pending, so the absence of
    // names further down is the work of the merge.
    ForgetMeetingFixture::writeExports(folder, {{"A", "Ann"}, {"T", "Tom"}, {"B", "Bo"}});
    ForgetRecord forgetting = VoiceProfileService::personForgetRequest("B", world.people());
    forgetting.id = "FORGET-1";
    forgetting.state = ForgetRecord::pending;
    // B takes no part in the merge below, so the merge is allowed, yet this request is still open
    // when the exports are rewritten.
    world.store().appendForgetRecord(forgetting);

    VoiceProfileService::merge("A", "T", world.store(), world.sessions(), testsupport::testEnv());
    EXPECT_EQ(recognisedPeople(folder), std::vector<std::string>{"T"});
    // The match moves to Tom as usual, but while the other request is pending the rewritten
    // exports leave out recognised names, even that of Tom, who is not being forgotten.
    for (const char* name : {"Ann", "Tom", "Bo"}) {
        EXPECT_EQ(plainExport(folder).find(name), std::string::npos) << name << ": " << plainExport(folder);
    }
}

TEST(PeopleManagement, CalibrationShortOfSamplesSaysHowFarShortAndSavesNothing) {
    World world;
    // Both samples come from M-1. That makes one meeting in total and nobody with samples from
    // two, which is the "1 and 0" in the message.
    world.savePeople({person("P1", "Ann", at(0), {sample("a1", "M-1")}), person("P2", "Bo", at(0), {sample("b1", "M-1")})});
    const SpeakerProfileDatabase before = world.people();
    EXPECT_EQ(auErrorOf([&] { (void)VoiceProfileService::applyCalibration(world.store()); }),
              AurenError::invalidInput("Calibration needs voice samples from at least 3 meetings and at least 2 "
                                       "people with samples from 2 or more meetings; there are 1 and 0."));
    EXPECT_EQ(world.people(), before);
}

TEST(PeopleManagement, TheResetNoteFollowsRemovedSamplesOfASavedCalibrationNeverARename) {
    World world;
    world.savePeople({person("P1", "Ann", at(0), {sample("a1", "M-1"), sample("a2", "M-2")})});
    world.store().update([](SpeakerProfileDatabase& database) {
        // Set directly in the store, because two samples are too few for a real calibration.
        database.calibratedThresholds = RecognitionThresholds{0.2, 0.1, 0.4, 20};
        database.calibratedModel = PeopleStoreFixture::kModel;
    });
    const SpeakerProfileDatabase calibrated = world.people();
    VoiceProfileService::rename("P1", "Annie", world.store());
    // The note compares the people before and after a change. A rename leaves the saved
    // calibration alone, so there is nothing to tell.
    EXPECT_EQ(VoiceProfileService::calibrationResetNote(calibrated, world.people()), std::nullopt);

    (void)VoiceProfileService::forgetSample("a1", world.store(), world.sessions(), testsupport::testEnv());
    // Forgetting a1 takes away a sample on which a calibration rests, and the saved thresholds go
    // with it.
    const SpeakerProfileDatabase reset = world.people();
    EXPECT_EQ(VoiceProfileService::calibrationResetNote(calibrated, reset),
              std::optional<std::string>(VoiceProfileService::calibrationResetNoteText));
    // A state without a calibration has none to lose, and without an earlier state there is
    // nothing to compare, so neither gives a note.
    EXPECT_EQ(VoiceProfileService::calibrationResetNote(reset, reset), std::nullopt);
    EXPECT_EQ(VoiceProfileService::calibrationResetNote(std::nullopt, reset), std::nullopt);
}

// --- Faults at every step ---

// Fay (F) with a sample of the one meeting, which recognises her as S2 and
// names her in its exports, and Tom (T).
void makeFaysMeeting(const fs::path& root) {
    // Uses the folder it is given instead of a temporary one of its own, so that what it sets up
    // outlasts this function.
    const World world(root);
    // The meeting comes before the people because Fay's sample needs its session id.
    const fs::path meeting = world.meeting();
    world.savePeople({person("F", "Fay", at(0), {sample("f1", sessionIDOf(meeting))}), person("T", "Tom")});
    ForgetMeetingFixture::recognise(meeting, {{"S2", "F"}});
    ForgetMeetingFixture::writeExports(meeting, {{"F", "Fay"}, {"T", "Tom"}});
}

// The store is opened with env, and the merge gets env as well, so faults can strike the file
// steps in the people store and in the meetings alike.
void mergeFayIntoTom(const fs::path& root, const SystemEnv& env) {
    const World world(root);
    VoiceProfileService::merge("F", "T", world.store(env), world.sessions(), env);
}

// What a resume does: carry out every pending request, then merge again
// when Fay is still there (the request never reached the journal).
void resumeThenMerge(const fs::path& root, const SystemEnv& env) {
    const World world(root);
    const SpeakerProfileStore store = world.store(env);
    for (const ForgetRecord& request : store.pendingForgets()) {
        // A pending merge needs its meetings pointed at the target; other kinds of request go
        // through perform.
        if (request.kind == ForgetRecord::Kind::merge) {
            VoiceProfileService::retargetMeetings(request, store, world.sessions(), env);
        } else {
            VoiceProfileService::perform(request, store, world.sessions(), {}, env);
        }
    }
    const auto people = world.people().profiles;
    // Fay still being in the store means that the merge did not take place, so it has to start
    // again from the beginning. Once she is gone a second merge would be refused, hence the check.
    if (std::any_of(people.begin(), people.end(), [](const SpeakerProfile& p) { return p.id == "F"; })) {
        mergeFayIntoTom(root, env);
    }
}

// While the merge is pending only that shows; otherwise the people with
// their samples, who the meeting recognises and whom its exports name.
std::string mergeView(const fs::path& root) {
    const World world(root);
    const fs::path meeting = testsupport::FaultSweep::onlyFolderIn(world.sessions());
    // The people, matches and exports are read before the check for a pending merge, so a file
    // that a fault left unreadable shows up even while the merge is under way.
    const SpeakerProfileDatabase people = world.people();
    const auto recognised = recognisedPeople(meeting);
    const std::string exports = plainExport(meeting);
    if (!world.store().pendingForgets().empty()) return "merge under way";
    // After a finished merge the view reads "people T(1); recognised T; exports without Fay". The
    // sample count is included so that a lost or doubled sample shows as a different state.
    std::string view = "people";
    for (const auto& p : people.profiles) view += " " + p.id + "(" + std::to_string(p.samples.size()) + ")";
    view += "; recognised";
    for (const auto& id : recognised.value_or(std::vector<std::string>{})) view += " " + id;
    return view + (exports.find("Fay") != std::string::npos ? "; exports name Fay" : "; exports without Fay");
}

// A fault at any step of merging two people leaves them unmerged, the
// merge pending for a resume, or the meeting pointed at the person merged
// into; the people store never holds half a merge.
TEST(PeopleManagementFaultSweep, AFaultAtAnyStepOfAMergeLeavesItUndoneToResumeOrDone) {
    // Apart from the views before and after the merge, the text in between is the one other state
    // that a fault may leave. It must match the string mergeView returns, so change both together.
    const auto counts = testsupport::FaultSweep::run({
        .name = "people store merge",
        .prepare = makeFaysMeeting,
        .operate = mergeFayIntoTom,
        .state = mergeView,
        .repeat = resumeThenMerge,
        .between = {"merge under way"},
    });
    // Lower bounds, so that a sweep which injects hardly any faults cannot pass unnoticed.
    EXPECT_GE(counts.errors, 5);
    EXPECT_GE(counts.powerLossPoints, 3);
}

}  // namespace PeopleManagementTests
}  // namespace auren
