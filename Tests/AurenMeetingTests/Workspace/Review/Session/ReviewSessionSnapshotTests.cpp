/*
 * Runs a review session's rereads, reloads, head repairs and export rewrites against session files
 * on disk, and compares what the session holds in memory with what a fresh load finds. The fixture
 * opens a two-turn review whose work advances when the main executor is pumped, so the helpers
 * pump until a task or queued operation has its result and turn an error into its sentence.
 * Several tests first save a word edit whose last step fails, which leaves the labels on run R1
 * behind the words. The session learns of that debt through setOwedHead, and a repair or a reload
 * then settles it or reports why it cannot.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ReviewSessionSnapshotTests {

using testsupport::QueuedReview;

// Turn T1 becomes segment seg-T1, the one the word edit below changes. The review is already open
// when a test body starts.
struct Fixture : QueuedReview {
    Fixture()
        : QueuedReview({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
                        {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}}) {
        open();
    }
    // Pumps the main executor until the task ends; its error's sentence, or none.
    template <class T>
    std::optional<std::string> ranToEnd(Task<T> task, std::optional<T>* value = nullptr) {
        // The task is bound to the main executor, so the wait has to pump it; a wait that merely
        // slept would let it make no progress.
        const auto running = launch(review.main, std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            pump();
            return running.isFinished();
        }));
        try {
            // A void task has nothing to store in a variable, so the two kinds of task need
            // separate branches. The get is needed in both, since it rethrows the task's error.
            if constexpr (std::is_void_v<T>) {
                running.get();
            } else {
                T got = running.get();
                if (value) value->emplace(std::move(got));
            }
        } catch (...) {
            return errorDescription(std::current_exception());
        }
        return std::nullopt;
    }
    // Queues a reload, carried out by the session, and runs the queue until
    // it finished; its error's sentence, or none.
    std::optional<std::string> reloaded() {
        runner->rereads = true;
        const auto reload = session->queued(ReviewSession::Operation::Reload{});
        // The result is an optional exception pointer: empty while the operation is unfinished,
        // engaged but null after success, engaged and set after a failure.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            pump();
            return reload->result.has_value();
        }));
        if (reload->result && *reload->result) return errorDescription(*reload->result);
        return std::nullopt;
    }
    // Loads afresh instead of looking at the state, so a test can tell a head that was published
    // from one the session has adopted.
    std::string headOnDisk() { return ReviewReading::load(state().session, std::nullopt, testsupport::testEnv()).snapshot.run->id; }
};

// loadSnapshot hands its read back to the caller and leaves the shown snapshot alone, yet it does
// refresh the people, names and voice setting when a profile store is present.
TEST(ReviewSessionSnapshot, AReadReturnsTheSessionAsOnDiskAndTakesThePeopleOnlyWithAStore) {
    for (const bool withStore : {true, false}) {
        Fixture fixture;
        const testsupport::TemporaryFolder folder;
        const SpeakerProfileStore store(folder.path() / "people", testsupport::testEnv());
        store.update([](SpeakerProfileDatabase& database) {
            database.profiles.push_back(testsupport::samplePerson("P1", "Ann", {}, testsupport::labelledSessionMade));
            database.rememberVoices = true;
        });
        if (withStore) fixture.state().profiles = store;
        const std::map<std::string, std::string> before{{"P0", "Old"}};
        fixture.state().profileNames = before;
        // The shown snapshot is made to differ from the disk. A read that merely echoed the state
        // would return R-shown, while the disk says R1.
        fixture.state().snapshot.journal.edits.clear();
        fixture.state().snapshot.run->id = "R-shown";

        std::optional<SpeakerSessionSnapshot> read;
        ASSERT_EQ(fixture.ranToEnd(fixture.session->labelRereads().loadSnapshot(), &read), std::nullopt) << withStore;

        ASSERT_TRUE(read && read->run) << withStore;
        EXPECT_EQ(read->run->id, "R1") << withStore;
        EXPECT_EQ(fixture.state().snapshot.run->id, "R-shown") << "the read is not adopted: " << withStore;
        if (withStore) {
            // The names are replaced, not merged: P0 is gone and just the store's P1 is left.
            EXPECT_EQ(fixture.state().profileNames, (std::map<std::string, std::string>{{"P1", "Ann"}}));
            ASSERT_EQ(fixture.state().people.size(), 1u);
            EXPECT_EQ(fixture.state().people.front().id, "P1");
            EXPECT_TRUE(fixture.state().rememberVoices);
        } else {
            EXPECT_EQ(fixture.state().profileNames, before) << "kept without a store";
            EXPECT_FALSE(fixture.state().rememberVoices);
        }
    }
}

// The folder is moved away to make the read fail. The expected sentence comes from a direct load
// of the same missing path, so the test does not depend on its wording.
TEST(ReviewSessionSnapshot, AFailedReadThrowsItsErrorAndChangesNothing) {
    Fixture fixture;
    const auto session = fixture.state().session;
    const std::filesystem::path moved = session.string() + "-moved";
    std::filesystem::rename(session, moved);
    std::string expected;
    try {
        ReviewReading::load(session, std::nullopt, testsupport::testEnv());
    } catch (...) {
        expected = errorDescription(std::current_exception());
    }
    // An empty sentence would mean the direct load did not throw, and then there would be no
    // failure to compare with.
    ASSERT_FALSE(expected.empty());
    fixture.state().profileNames = {{"P0", "Old"}};
    const auto shown = fixture.state().snapshot;

    EXPECT_EQ(fixture.ranToEnd(fixture.session->labelRereads().loadSnapshot()), expected);

    EXPECT_EQ(fixture.state().snapshot.run->id, shown.run->id);
    EXPECT_EQ(fixture.state().profileNames, (std::map<std::string, std::string>{{"P0", "Old"}}));
    std::filesystem::rename(moved, session);
}

// Saves a word edit of T1 whose head step fails: the new words are current,
// the labels still on TR1's run R1, and the head owed.
void editWithoutItsHead(Fixture& fixture) {
    // The hook runs before a step is carried out, so throwing at the head step leaves the earlier
    // steps done and the head unwritten.
    const TranscriptPublisher::Steps failingHead{.env = testsupport::testEnv(), .beforeStep = [](TranscriptPublisher::Step step) {
        if (step == TranscriptPublisher::Step::head) throw AurenError::io("The disk is full.");
    }};
    const Date now = testsupport::labelledSessionMade + std::chrono::hours(1);
    // The exception type matters: IncompletePublication tells a caller that the words were saved
    // and just their labels are behind, unlike an edit that failed as a whole.
    EXPECT_THROW(
        SessionWordEdit::run({fixture.state().session, {"seg-T1", 1, 2, "deux"}, "TR1", "R1", now, failingHead}),
                 SessionWordEdit::IncompletePublication);
}

TEST(ReviewSessionSnapshot, AnOwedHeadIsRepublishedAndRecordedAsKeepingTheShownRunsTurns) {
    Fixture fixture;
    editWithoutItsHead(fixture);
    ASSERT_EQ(fixture.headOnDisk(), "R1");
    // Transcript TR1, the run R1 whose labels are shown, and false because the debt comes from an
    // edit and not from a fix revert.
    const ReviewWordEdits::OwedHead owed{"TR1", "R1", false};
    fixture.session->wordEdits().setOwedHead(owed);

    EXPECT_EQ(fixture.ranToEnd(fixture.session->wordEdits().repairOwedHead()), std::nullopt);

    const auto head = fixture.headOnDisk();
    EXPECT_NE(head, "R1") << "the head was republished";
    // The entry maps the new run to the one whose turns it keeps. A later adoption can then tell
    // that turn-based state, such as undo entries, still fits.
    EXPECT_EQ(fixture.editQueue().turnKeepingRuns(), (std::map<std::string, std::string>{{head, "R1"}}));
    EXPECT_EQ(fixture.session->wordEdits().owedHead(), owed) << "kept until an adoption clears it";
    EXPECT_FALSE(SessionArchive::isProcessing(fixture.state().session,
                                              testsupport::testEnv())) << "the lease was released";

    // Once the head is on the current words, a repair publishes nothing.
    fixture.editQueue().turnKeepingRuns().clear();
    // The debt is still set here, so this repair has to find out from the disk that the head is
    // current. The record was emptied first, so an entry could come from this call alone.
    EXPECT_EQ(fixture.ranToEnd(fixture.session->wordEdits().repairOwedHead()), std::nullopt);
    EXPECT_TRUE(fixture.editQueue().turnKeepingRuns().empty());
    EXPECT_EQ(fixture.headOnDisk(), head);
}

// Whatever stops the repair, its error reaches the caller, no turn-keeping run is recorded, and
// the head on disk stays R1.
TEST(ReviewSessionSnapshot, ARepairThatCannotPublishThrowsItsErrorAndRecordsNothing) {
    struct Case {
        const char* what;
        bool revert;       // the owed head is a fix revert's
        bool leaseHeld;    // another process holds the processing lease
        std::string error; // none: the lease's own sentence
    };
    const std::vector<Case> cases{
        {"the lease held by another process", false, true, ""},
        {"a revert's head owed on words an edit made", true, false, "The reverted transcript is no longer current."},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        editWithoutItsHead(fixture);
        // For the second case the words on disk come from an edit, so a debt marked as a revert's
        // does not match them and is refused.
        fixture.session->wordEdits().setOwedHead(ReviewWordEdits::OwedHead{"TR1", "R1", c.revert});
        std::optional<testsupport::LockHolderProcess> holder;
        std::string expected = c.error;
        if (c.leaseHeld) {
            holder.emplace(fixture.state().session / ".processing.lock");
            try {
                // With a zero wait the attempt fails at once, and its sentence is the one the
                // repair is expected to give.
                SessionArchive::acquireProcessingLease(fixture.state().session, std::chrono::nanoseconds(0),
                                                       testsupport::testEnv());
            } catch (...) {
                expected = errorDescription(std::current_exception());
            }
            ASSERT_FALSE(expected.empty()) << c.what;
        }

        EXPECT_EQ(fixture.ranToEnd(fixture.session->wordEdits().repairOwedHead()), expected) << c.what;

        EXPECT_TRUE(fixture.editQueue().turnKeepingRuns().empty()) << c.what;
        holder.reset();
        EXPECT_EQ(fixture.headOnDisk(), "R1") << c.what;
    }
}

// The disk is in the same state as in the republishing test, but setOwedHead was not called. The
// repair acts on the session's own record of a debt and does not search the disk for one.
TEST(ReviewSessionSnapshot, NothingIsRepairedWithoutAnOwedHead) {
    Fixture fixture;
    editWithoutItsHead(fixture);
    EXPECT_EQ(fixture.ranToEnd(fixture.session->wordEdits().repairOwedHead()), std::nullopt);
    EXPECT_EQ(fixture.headOnDisk(), "R1");
    EXPECT_TRUE(fixture.editQueue().turnKeepingRuns().empty());
}

TEST(ReviewSessionSnapshot, AQueuedReloadRereadsTheLabelsAndTakesThemIn) {
    Fixture fixture;
    // The edit goes straight into the store and past the session's queue, as another program's
    // would, so the reload is what brings it in.
    SessionSpeakerStore::appendEdits(
        {testsupport::cliEdit("X1", SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ann"}},
                              testsupport::labelledSessionMade)},
        fixture.state().session, testsupport::testEnv());
    fixture.state().reloadProblem = "Unread. The review is read-only until they are reread.";

    EXPECT_EQ(fixture.reloaded(), std::nullopt);

    EXPECT_EQ(fixture.state().snapshot.journal.edits.size(), 1u);
    EXPECT_EQ(fixture.editQueue().externalVersion(), fixture.editQueue().savedVersion()) << "a line of another writer";
    EXPECT_FALSE(fixture.state().reloadProblem);
}

TEST(ReviewSessionSnapshot, AReloadRepairsAnOwedHeadFirstOrHoldsTheReviewReadOnlyAndSaysWhy) {
    struct Case {
        const char* what;
        std::string owedRun;
        std::optional<std::string> problem;  // none: the head was repaired and the labels adopted
    };
    // R-gone is not the run on disk, which is R1, so the repair finds other labels than the debt
    // names and refuses.
    const std::vector<Case> cases{
        {"a head that can be repaired", "R1", std::nullopt},
        {"a head whose labels moved meanwhile", "R-gone",
         "The words were changed, but their speaker labels could not be saved (The speaker labels changed while "
         "they were being repaired.); Reload tries again. The review is read-only until they are reread."},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        editWithoutItsHead(fixture);
        const ReviewWordEdits::OwedHead owed{"TR1", c.owedRun, false};
        fixture.session->wordEdits().setOwedHead(owed);
        // An undo entry is planted to see whether the adoption keeps it.
        fixture.session->undoStack().pushEntry({0, {"B0"}, std::nullopt});
        const auto version = fixture.editQueue().savedVersion();

        // A failed repair is no error of the reload operation; it is reported through
        // reloadProblem instead.
        EXPECT_EQ(fixture.reloaded(), std::nullopt) << "the reload itself succeeds: " << c.what;

        EXPECT_EQ(fixture.state().reloadProblem, c.problem) << c.what;
        if (c.problem) {
            EXPECT_EQ(fixture.session->wordEdits().owedHead(), owed) << c.what;
            EXPECT_EQ(fixture.editQueue().savedVersion(), version) << "nothing adopted: " << c.what;
            EXPECT_EQ(fixture.state().snapshot.run->id, "R1") << c.what;
        } else {
            EXPECT_FALSE(fixture.session->wordEdits().owedHead()) << c.what;
            EXPECT_EQ(fixture.state().snapshot.run->id, fixture.headOnDisk()) << c.what;
            EXPECT_NE(fixture.state().snapshot.run->id, "R1") << c.what;
            EXPECT_FALSE(fixture.state().snapshot.transcriptChanged) << c.what;
            EXPECT_EQ(fixture.session->undoStack().entries().size(), 1u) << "the republished head kept the turns: " << c.what;
            // The new head is the session's own work, so it does not count as another writer's
            // change and the version stays 0.
            EXPECT_EQ(fixture.editQueue().externalVersion(), 0) << c.what;
        }
    }
}

TEST(ReviewSessionSnapshot, AQueuedExportsOperationRewritesTheOwedFiles) {
    Fixture fixture;
    fixture.runner->rereads = true;
    // The debt is set by hand; the operation has to write the files and then clear the flag.
    fixture.state().exports->pending = true;
    const auto rewrite = fixture.session->queued(ReviewSession::Operation::Exports{});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        fixture.pump();
        return rewrite->result.has_value();
    }));
    EXPECT_FALSE(rewrite->result && *rewrite->result);
    EXPECT_FALSE(fixture.state().exports->pending);
    EXPECT_TRUE(std::filesystem::exists(SessionPaths::exportFile("md", fixture.state().session)));
}

}  // namespace ReviewSessionSnapshotTests
}  // namespace auren
