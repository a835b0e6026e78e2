/*
 * Checks how a MeetingController keeps track of sessions in use, finds interrupted sessions and
 * removes a session's derived files. The use tests mark and free sessions through
 * controller.uses() and read inUseChanges from the fixture to see whether a change was told.
 * Ending a real use also starts a listing that can lead to a naming offer, so the listing count
 * and the recorded effects are checked too. The clean-up tests work on real session folders and
 * depend on the processing lease: it must be free before the clean-up starts and is free again
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/MeetingList/ControllerUseRegistry.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Workspace/Controller/FollowUpTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingControllerUsesTests {

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

// A std::set iterates in ascending order, so the vector can be compared with a literal written in
// that order.
std::vector<std::string> sorted(const std::set<std::string>& ids) { return {ids.begin(), ids.end()}; }

TEST(MeetingControllerUses, ASessionHasOneUseAtATime) {
    FollowUpFixture f;
    MeetingController& controller = f.make();

    EXPECT_TRUE(controller.uses().beginUsing("A", "Exporting…"));
    // The counter moves only when a use is recorded, replaced or ended. It goes 1, 2, 3 over this
    // test, and the refused calls in between leave it where it was.
    EXPECT_EQ(f.inUseChanges, 1u);
    EXPECT_FALSE(controller.uses().beginUsing("A", "Moving to the Trash…")) << "a second use is refused";
    EXPECT_EQ(controller.uses().use("A"), "Exporting…") << "and the first keeps its text";
    EXPECT_EQ(f.inUseChanges, 1u);

    // Continuing swaps the text of a use that already exists, without a moment in which the
    // session is free and another caller could take it.
    EXPECT_TRUE(controller.uses().continueUsing("A", "Exporting the audio…"));
    EXPECT_EQ(controller.uses().use("A"), "Exporting the audio…");
    EXPECT_EQ(f.inUseChanges, 2u);

    EXPECT_FALSE(controller.uses().continueUsing("B", "Exporting…")) << "a free session is not marked by continuing";
    EXPECT_EQ(controller.uses().use("B"), std::nullopt);
    EXPECT_EQ(f.inUseChanges, 2u);

    controller.uses().endUsing("A");
    EXPECT_EQ(controller.uses().use("A"), std::nullopt);
    EXPECT_EQ(f.inUseChanges, 3u);
    EXPECT_TRUE(controller.uses().sessionsInUse().empty());
}

TEST(MeetingControllerUses, TheListFormRecordsOnlyTheFreeIdsOnceEach) {
    FollowUpFixture f;
    MeetingController& controller = f.make();
    ASSERT_TRUE(controller.uses().beginUsing("B", "Exporting…"));
    // Taken after B was marked, so the comparisons below count only what the list calls tell.
    const std::size_t before = f.inUseChanges;

    // A is given twice and B is already taken, so only A and C are recorded. The caller learns
    // from the returned set which ids it now holds and must end; B still belongs to the earlier
    // use.
    const auto recorded = controller.uses().beginUsing(std::vector<std::string>{"A", "A", "B", "C"}, "Waiting to move…");
    EXPECT_EQ(sorted(recorded), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(f.inUseChanges, before + 1) << "one call for the whole list";
    EXPECT_EQ(controller.uses().use("A"), "Waiting to move…");
    EXPECT_EQ(controller.uses().use("B"), "Exporting…");

    // By now all three ids are taken: A and C by the list call, B by the first one. An empty
    // result therefore goes with no notification at all.
    const auto none = controller.uses().beginUsing(std::vector<std::string>{"A", "B", "C"}, "Again…");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(f.inUseChanges, before + 1) << "nothing recorded, nothing told";

    // Through the registry's interface, as bulk operations reach it.
    ControllerUseRegistry adapter(f.controller);
    // The adapter works on the same uses as controller.uses(): it frees C, which the list call
    // above marked, and still sees the text of A.
    MeetingUseRegistry& registry = adapter;
    registry.endUsing("C");
    EXPECT_EQ(registry.use("C"), std::nullopt);
    EXPECT_EQ(registry.use("A"), "Waiting to move…");
}

TEST(MeetingControllerUses, EndingTheUseOfAFreeSessionTellsNothingAndRefreshesNothing) {
    FollowUpFixture f;
    // A refresh would offer this meeting.
    f.rows.set({labelledMeeting("A", f.root, f.now, 3600s, "run-1")});
    MeetingController& controller = f.make();

    controller.uses().endUsing("A");
    // The zero counts below are read only after the flush, so that work queued by endUsing would
    // show up in them.
    f.flush();
    EXPECT_EQ(f.inUseChanges, 0u);
    EXPECT_EQ(f.rows.count(), 0u) << "no listing for the naming offer";
    EXPECT_TRUE(f.effects.empty());

    // Ending a real use refreshes it.
    ASSERT_TRUE(controller.uses().beginUsing("B", "Exporting…"));
    // B is not among the listed rows. Ending its use still causes one listing, and the offer that
    // follows is for A, the meeting that the listing holds.
    controller.uses().endUsing("B");
    ASSERT_TRUE(f.listed(1));
    EXPECT_EQ(f.offerEffects(), (std::vector<std::string>{"offer A Meeting A"}));
}

TEST(MeetingControllerUses, TheRegistryMarksTheSessionBeingRecordedLikeAnyOther) {
    FollowUpFixture f;
    MeetingController& controller = f.make();
    // The registry does not look at the controller's state.
    EXPECT_TRUE(controller.uses().beginUsing("recording-now", "Exporting…"));
    EXPECT_EQ(controller.uses().use("recording-now"), "Exporting…");
}

TEST(MeetingControllerUses, InterruptedSessionsLeavesOutTheIdsGivenInListOrder) {
    FollowUpFixture f;
    auto interrupted = [&](const std::string& id) {
        SessionSummary row = finishedMeeting(id, f.root, f.now, 60s);
        row.state = SessionState::interrupted;
        return row;
    };
    // Of C, B, A and D, B is finished and D is excluded by the caller, which leaves C and then A.
    // The ids are deliberately out of alphabetical order, so a result sorted by id would fail.
    f.rows.set({interrupted("C"), finishedMeeting("B", f.root, f.now, 60s), interrupted("A"), interrupted("D")});
    MeetingController& controller = f.make();

    const auto found = controller.interruptedSessions({"D"});
    // The answer arrives later, so the main queue is pumped until it is finished; only then is
    // get() called.
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return found.isFinished(); }));
    std::vector<std::string> ids;
    for (const auto& row : found.get()) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"C", "A"}));
}

TEST(MeetingControllerUses, InterruptedSessionsReadsTheSessionsFolder) {
    FollowUpFixture f;
    // No rows are set in this test, and the flag makes the fixture list the sessions folder
    // itself.
    f.listsTheFolder = true;
    MeetingController& controller = f.make();
    const auto found = controller.interruptedSessions({});
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return found.isFinished(); }));
    EXPECT_TRUE(found.get().empty()) << "an empty folder has none";
}

// A session folder with a derived/ folder holding a file.
fs::path sessionWithDerivedFiles(const fs::path& root, const std::string& id) {
    auto archive = SessionArchive::create(root, {.name = "Weekly sync",
                                                 .source = AudioSource::microphone,
                                                 .locale = "en-US",
                                                 .backend = SpeechBackend::speech,
                                                 .id = id,
                                                 .env = testsupport::testEnv()});
    // Copied out because the archive goes out of scope when this helper returns, while the tests
    // go on using the path.
    const fs::path session = archive->directory();
    // The archive's own lock is given up before the test starts, so that a clean-up meets only the
    // locks a test sets up on purpose.
    archive->releaseLock();
    fs::create_directories(session / "derived" / "cache");
    writeFile(session / "derived" / "cache" / "words.json", "{}");
    return session;
}

TEST(MeetingControllerUses, CleaningUpDerivedFilesRemovesTheFolderUnderTheLease) {
    TemporaryFolder folder;
    const fs::path session = sessionWithDerivedFiles(folder.path(), "0D6F2A52-6C1B-4E8B-9C59-4A3F1E2D7B10");

    FaultPlan plan;
    // The plan is given no faults here and serves as a log. An entry named "derived" shows that
    // the removal went through the environment passed in and not through a default one.
    MeetingController::cleanUpDerived(session, testsupport::envWithHooks({.faultPlan = &plan}));
    EXPECT_FALSE(entryExists(session / "derived"));
    EXPECT_TRUE(fs::is_directory(session)) << "only derived/ goes";
    const auto log = plan.log();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const FaultPlan::LogEntry& entry) { return entry.entry == "derived"; }),
              log.end())
        << "removed through the caller's environment";
    // The lease is free again.
    EXPECT_NO_THROW(SessionArchive::acquireProcessingLease(session, std::chrono::nanoseconds{0},
                                                           testsupport::testEnv()));
    // The first clean-up already removed derived/, so this second call meets a session that has
    // none and must return without throwing.
    EXPECT_NO_THROW(MeetingController::cleanUpDerived(session, testsupport::testEnv()))
        << "a session without derived files is fine";
}

TEST(MeetingControllerUses, CleaningUpDerivedFilesFailsAtOnceWhileAnotherProcessHoldsTheLease) {
    TemporaryFolder folder;
    const fs::path session = sessionWithDerivedFiles(folder.path(), "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F");
    // The holder stays in scope to the end of the test, so the lease is taken during the clean-up
    // and also while the files are checked.
    const LockHolderProcess holder(session / ".processing.lock");

    try {
        MeetingController::cleanUpDerived(session, testsupport::testEnv());
        // Reached only when nothing was thrown; without this line, a clean-up that ignored the
        // lease would pass the try block unnoticed.
        ADD_FAILURE() << "the clean-up ran under another process's lease";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), "Another Murmel process is processing this session.");
    }
    // The lease has to be taken before the first deletion, otherwise a refused clean-up could
    // leave derived/ half removed.
    EXPECT_TRUE(fs::exists(session / "derived" / "cache" / "words.json")) << "nothing was removed";
}

}  // namespace MeetingControllerUsesTests
}  // namespace auren
