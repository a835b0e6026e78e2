/*
 * Follows changes to the words of a transcript, above all the revert of a word fix, through the
 * session's own runner down to the files on disk. Such a change publishes a new transcript
 * revision and then a speaker head for it, after which the review rereads the labels and adopts
 * them. The tests make single steps fail by means of hooks or damaged files and check what is then
 * saved, shown and still owed. What has been published is never rolled back: if the labels cannot
 * be adopted, the review keeps its old snapshot and becomes read-only until a reload succeeds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Finishing/PostProcessing/ReviewSessionFixtures.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionRunnerWordTests {

using Operation = ReviewSession::Operation;
using testsupport::reviewRevision;
using testsupport::reviewSegment;

// B1 heard "a b c d e f g h i"; R1, fixed from it, reads "A b c d X Y h i":
// "a" corrected to "A", and "e f g" to "X Y". Labelled by run-1: T1 (S1)
// words 0..<4, T2 (S2) words 4..<8.
std::vector<Transcript> fixedRevisions() {
    TranscriptSegment segment = reviewSegment("seg-1", "A b c d X Y h i");
    // A fix names its range in the corrected text, the words it replaced and how many they were.
    // Words 4 up to but not including 6 are "X Y", which stand for the three words "e f g", so
    // reverting that fix turns eight words into nine and moves the words after it.
    segment.fixes = std::vector{
        TranscriptWordFix{0, 1, "a", TranscriptWordFixKind::correction, 1, std::nullopt},
        TranscriptWordFix{4, 6, "e f g", TranscriptWordFixKind::correction, 3, std::nullopt}};
    return {reviewRevision("B1", {reviewSegment("seg-1", "a b c d e f g h i")}),
            reviewRevision("R1", {segment}, "B1")};
}

// That session opened as a review whose queue the session's own runner runs.
struct Fixture {
    // Members are destroyed in reverse order, so the session, declared last, lets go before the
    // engine, the timer, the executor and the meeting do.
    testsupport::EditedSession meeting{fixedRevisions()};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<ReviewQueueEngine> engine = ReviewQueueEngine::make(ReviewQueueEngine::sessionRunner());
    std::shared_ptr<ReviewSession> session;

    Fixture() {
        // The labels must be on disk before the review is loaded below, since loading reads the
        // session as it is then.
        meeting.label("run-1", "R1", {{"T1", "S1", 0, 4}, {"T2", "S2", 4, 8}});
        ReviewSession::Services services{
            .main = main, .engine = engine, .timer = timer, .session = meeting.session(), .env = SystemEnv::host()};
        // Keeps voice analysis from running beside the operations under test.
        services.analyseVoices = false;
        session = ReviewSession::make(std::move(services), ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv()));
    }
    // A saved change can leave a timer waiting to rewrite the exports. It is cancelled, and the
    // executor is pumped once more so the cancelled task can end while the session still exists.
    ~Fixture() {
        if (!session->state().exports->timer) return;
        session->state().exports->timer->cancel();
        main->runUntilIdle();
    }
    ReviewSession::State& state() { return session->state(); }
    ReviewEditQueue& editQueue() { return session->editQueue(); }
    ReviewSession::Hooks& hooks() { return session->hooks(); }
    // A finished operation is not enough, because the queue may still be draining; the state is
    // compared only when both are done. Returns false if that does not happen in time.
    bool settle(const std::shared_ptr<Operation>& op) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            return op->lifecycle.isFinished() && !editQueue().draining();
        });
    }
    // Runs the task to its end; its error's sentence, or none.
    std::optional<std::string> ranToEnd(Task<void> task) {
        // The task is started on the main executor, which moves only when it is pumped here. A
        // task still unfinished when the wait gives up fails the expectation.
        const auto running = launch(main, std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            main->runUntilIdle();
            return running.isFinished();
        }));
        try {
            running.get();
        } catch (...) {
            return errorDescription(std::current_exception());
        }
        return std::nullopt;
    }
    // An operation without a result has not ended, and one whose result is a null exception has
    // succeeded. Both give none, so settle the operation before reading this.
    static std::optional<std::string> errorOf(const Operation& op) {
        if (!op.result || !*op.result) return std::nullopt;
        return errorDescription(*op.result);
    }
    // Read from disk and not from the review's snapshot, so it shows what was saved even when the
    // review adopted nothing.
    std::string currentText() { return meeting.transcript(meeting.current()).segments.front().text; }
};

const std::string diskFull = "The disk is full.";
// Begins with a space because it is appended to another sentence.
const std::string readOnly = " The review is read-only until they are reread.";

// The revert of the "X Y" fix, published by the test with its work wrapped.
struct RevertFixture : Fixture {
    // Word 5 is "Y", the second word of the fix over 4 and 5, so a fix can be named by a word
    // inside it and not just by its first.
    std::shared_ptr<Operation> op = Operation::make(Operation::RevertWordFix{{"seg-1", 5}}, 0, "run-1");
    int rereads = 0;

    RevertFixture() {
        // Counts the rereads tried after a word change. A test that sets its own hook replaces
        // this one and has to count for itself.
        hooks().beforeWordChangeReread = [this] { ++rereads; };
    }
    // The revert's publication, its head step failing when asked; the
    // changes made after it publish as usual.
    ReviewWordEdits::FixRevert revert(bool headFails = false) {
        if (headFails) {
            // The head step comes after the new transcript has been saved, so failing here leaves
            // the words reverted and the speaker head owed.
            hooks().beforePublishStep = [](TranscriptPublisher::Step step) {
                if (step == TranscriptPublisher::Step::head) throw AurenError::io(diskFull);
            };
        }
        auto made = session->wordEdits().fixRevert(*op, {"seg-1", 5});
        // The revert made above keeps the hook it was made with, although its work runs later.
        // Clearing the hook here lets the repair of the head, which publishes again, get through.
        hooks().beforePublishStep = nullptr;
        return made;
    }
    std::optional<std::string> published(ReviewWordEdits::FixRevert revert) {
        return ranToEnd(session->wordEdits().publishFixRevert(std::move(revert)));
    }
    // The head run is rewritten with a span past the words of its segment, so
    // its labels read without a projection.
    void spanPastTheWords() {
        // The run keeps its id, so the head still points to it and no new head is needed. Its last
        // span now ends five words further on, beyond the end of the segment.
        DiarizationRun run = meeting.run(meeting.headRun());
        run.turns.back().spans.back().end += 5;
        std::filesystem::remove(SessionPaths::run(run.id, meeting.session()));
        SessionSpeakerStore::writeRun(run, meeting.session(), testsupport::testEnv());
    }
};

TEST(ReviewSessionRunnerWords, ARevertedFixIsPublishedAndItsLabelsTakenInAsTheReviewsOwn) {
    Fixture fixture;
    const auto version = fixture.editQueue().savedVersion();
    const auto op = fixture.session->queued(Operation::RevertWordFix{{"seg-1", 5}});
    ASSERT_TRUE(fixture.settle(op));

    EXPECT_EQ(Fixture::errorOf(*op), std::nullopt);
    // Only the fix that contains word 5 is taken back: "X Y" becomes "e f g" again, while the
    // correction of "a" to "A" stays.
    EXPECT_EQ(fixture.currentText(), "A b c d e f g h i");
    EXPECT_NE(fixture.meeting.current(), "R1");
    EXPECT_EQ(fixture.state().snapshot.transcript.id, fixture.meeting.current()) << "taken in";
    EXPECT_EQ(fixture.editQueue().savedVersion(), version + 1);
    // A change counted as external would make edits queued before it stale and have them refused.
    EXPECT_EQ(fixture.editQueue().externalVersion(), 0) << "the review's own change";
    EXPECT_TRUE(fixture.state().lastSavedAt);
    EXPECT_TRUE(fixture.state().exports->pending);
    // Records how the words moved, so that operations queued against the old word positions can be
    // carried over to the new ones.
    EXPECT_EQ(fixture.editQueue().wordMoves().size(), 1u);
}

// Both obstacles are known to the review itself, so it refuses without starting to publish; the
// files must be the same as before.
TEST(ReviewSessionRunnerWords, ARevertThatCannotLandIsRefusedBeforeAnythingIsSaved) {
    struct Case {
        const char* what;
        bool replacedMeanwhile;  // a word change of the fix's words saved after queueing
        bool withoutRun;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a word edited meanwhile", true, false,
         "That word was edited meanwhile, so its fix is no longer there to revert."},
        {"no labelling run", false, true, "The speaker labels cannot be kept on the reverted words."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fixture;
        const auto before = fixture.meeting.files();
        const auto op = fixture.session->queued(Operation::RevertWordFix{{"seg-1", 5}});
        // Says that words 4 and 5 became the single word 4. Word 5, which the queued revert names,
        // no longer exists. It is added after queueing but before settle pumps the queue, so the
        // revert meets it when it runs.
        if (c.replacedMeanwhile) fixture.editQueue().wordMoves().push_back({"seg-1", {4, 6}, {4, 5}});
        // Taken from the snapshot alone; the run on disk is untouched, so the comparison of the
        // files still holds.
        if (c.withoutRun) fixture.state().snapshot.run.reset();
        ASSERT_TRUE(fixture.settle(op));

        EXPECT_EQ(Fixture::errorOf(*op), c.expected);
        EXPECT_EQ(fixture.meeting.files(), before);
    }
}

// Here the refusal comes from the session on disk and not from the review's own checks. The review
// then rereads the labels in case what it shows is out of date.
TEST(ReviewSessionRunnerWords, ARevertTheSessionRefusesShowsTheLabelsOnDiskAsChangedOutside) {
    Fixture fixture;
    const auto version = fixture.editQueue().savedVersion();
    const auto op = fixture.session->queued(Operation::RevertWordFix{{"seg-1", 2}});  // "c" was never fixed
    ASSERT_TRUE(fixture.settle(op));

    // Both parts matter: the operation must have a result, and the result must hold an exception,
    // since a null one means success.
    ASSERT_TRUE(op->result && *op->result);
    EXPECT_THROW(std::rethrow_exception(*op->result), AurenError);
    EXPECT_EQ(fixture.meeting.current(), "R1");
    EXPECT_EQ(fixture.editQueue().savedVersion(), version + 1) << "reread";
    // Equal versions mean that the labels just adopted came from outside, so edits queued at an
    // earlier version are now stale.
    EXPECT_EQ(fixture.editQueue().externalVersion(), fixture.editQueue().savedVersion()) << "taken in as changed outside";
    // Nothing was saved, so the reread must not pass for a save.
    EXPECT_FALSE(fixture.state().lastSavedAt);
}

TEST(ReviewSessionRunnerWords, AWordEditAndItsUndoAreSavedThroughTheSessionsRunner) {
    Fixture fixture;
    // Word 1 of "A b c d X Y h i" is "b". The number of words stays at eight.
    const auto edit = fixture.session->wordEdits().queuedWordEdit({.words = {{"seg-1", 1}}, .text = "bee"});
    ASSERT_TRUE(edit);
    ASSERT_TRUE(fixture.settle(edit));
    EXPECT_EQ(Fixture::errorOf(*edit), std::nullopt);
    EXPECT_EQ(fixture.currentText(), "A bee c d X Y h i");
    ASSERT_TRUE(edit->wordEdit);

    // The undo is a task that goes through the queue, so the executor has to be pumped until it
    // has ended.
    EXPECT_EQ(fixture.ranToEnd(fixture.session->undo()), std::nullopt);
    EXPECT_EQ(fixture.currentText(), "A b c d X Y h i");
}

// Each case saves the revert and then varies what happens to its labels. The error tells how the
// operation ended, while the problem tells why the review stays read-only; the two are checked
// apart because they can name different causes.
TEST(ReviewSessionRunnerWords, ARevertWhoseLabelsDoNotRereadIsKeptAndTheReviewHeldReadOnly) {
    // What the step after the publication meets: labels that read well, a reread that throws, a
    // repaired head whose run cannot be read, or a head that another writer has put up meanwhile.
    enum class Reread { works, fails, withoutProjection, afterTheLabelsMoved };
    struct Case {
        const char* what;
        bool headFails;  // the publication's head step fails
        Reread reread;
        std::optional<std::string> error;    // none: the operation succeeds
        std::optional<std::string> problem;  // reloadProblem; none: the labels adopted
    };
    // Reported only when the repair or the reread fails as well. If the owed head is repaired and
    // read back, the failed head step is forgotten and the operation succeeds.
    const std::string headUnpublished =
        "The word fix was reverted, but the speaker head could not be published: " + diskFull;
    const std::vector<Case> cases{
        {"saved in part, the head repaired and reread", true, Reread::works, std::nullopt, std::nullopt},
        {"saved in part, the reread failing", true, Reread::fails, headUnpublished,
         "The word fix was reverted, but its speaker labels could not be saved or reread (" + diskFull +
             "); Reload tries again." + readOnly},
        {"saved in part, the repaired head without a projection", true, Reread::withoutProjection, headUnpublished,
         "The word fix was reverted, but its speaker labels could not be saved or reread (The new speaker head is "
         "incomplete.); Reload tries again." +
             readOnly},
        {"saved in part, the labels moved before the repair", true, Reread::afterTheLabelsMoved, headUnpublished,
         "The word fix was reverted, but its speaker labels could not be saved or reread (The speaker labels changed "
         "while they were being repaired.); Reload tries again." +
             readOnly},
        {"published, the reread failing", false, Reread::fails,
         "The word fix was reverted, but the review could not be refreshed.",
         "The word fix was reverted, but the window could not reread the speaker labels: " + diskFull + readOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RevertFixture fixture;
        auto revert = fixture.revert(c.headFails);
        if (c.reread == Reread::afterTheLabelsMoved) {
            // Another writer puts a head of its own up once the revert is saved.
            revert.work = [work = revert.work, &fixture](std::stop_token stop) {
                // The work throws because its head step fails. Only then is the other head
                // written, so it arrives after the words are saved and before the repair, and the
                // same failure is passed on afterwards.
                try {
                    return work(stop);
                } catch (...) {
                    // A copy of run-1 under another id is enough: the repair goes by whether the
                    // head has moved, and it must not replace a head it does not know.
                    DiarizationRun other = fixture.meeting.run("run-1");
                    other.id = "run-2";
                    SessionSpeakerStore::writeRun(other, fixture.meeting.session(), testsupport::testEnv());
                    SessionSpeakerStore::writeHead(SpeakerHead{1, other.id, testsupport::reviewMade},
                                                   fixture.meeting.session(), testsupport::testEnv());
                    throw;
                }
            };
        }
        if (c.reread == Reread::fails) {
            // Replaces the counting hook, so it counts too before it throws. The reread is stopped
            // before it has read anything.
            fixture.hooks().beforeWordChangeReread = [&fixture] {
                ++fixture.rereads;
                throw AurenError::io(diskFull);
            };
        }
        if (c.reread == Reread::withoutProjection) {
            fixture.hooks().beforeWordChangeReread = [&fixture] {
                ++fixture.rereads;
                // The hook runs after the repair, so the head already names the repaired run.
                // Cutting its file down to a lone brace makes the run unreadable, and the new head
                // counts as incomplete.
                std::ofstream(SessionPaths::run(fixture.meeting.headRun(), fixture.meeting.session()),
                              std::ios::trunc)
                    << "{";
            };
        }
        const auto version = fixture.editQueue().savedVersion();

        EXPECT_EQ(fixture.published(std::move(revert)), c.error);

        auto& state = fixture.state();
        EXPECT_EQ(fixture.currentText(), "A b c d e f g h i") << "the revert saved";
        EXPECT_EQ(fixture.editQueue().wordMoves().size(), 1u) << "committed";
        EXPECT_TRUE(state.lastSavedAt);
        EXPECT_TRUE(state.exports->pending);
        // A head moved by another writer ends the repair early, so the step of rereading is never
        // reached and the count stays at 0.
        const bool repairs = c.reread != Reread::afterTheLabelsMoved;
        EXPECT_EQ(fixture.rereads, repairs ? 1 : 0) << "no reread once the repair failed";
        EXPECT_EQ(state.reloadProblem, c.problem);
        const std::string head = fixture.meeting.headRun();
        // With the head step failed, a new run on disk shows that the repair has put up a head for
        // the reverted words. The run is tied to run-1 so that its turns can still be matched with
        // those on show.
        if (c.headFails && repairs) {
            EXPECT_NE(head, "run-1") << "the owed head repaired";
            EXPECT_EQ(fixture.editQueue().turnKeepingRuns().at(head), "run-1") << "the repaired head keeps the shown run's turns";
        }
        // The words on disk have moved on, but the snapshot and the version stay where they were,
        // so the review does not show new words under labels it could not read.
        if (c.problem) {
            EXPECT_EQ(state.snapshot.transcript.id, "R1") << "nothing adopted";
            EXPECT_EQ(fixture.editQueue().savedVersion(), version);
            // The debt outlasts a successful repair: it is cleared when the labels are adopted,
            // not when the head is written. If the head step never failed, nothing is owed
            // although the reread failed.
            EXPECT_EQ(fixture.session->wordEdits().owedHead(),
                      c.headFails ? std::optional(ReviewWordEdits::OwedHead{"R1", "run-1", true}) : std::nullopt);
        } else {
            EXPECT_EQ(state.snapshot.transcript.id, fixture.meeting.current()) << "taken in";
            ASSERT_TRUE(state.snapshot.run);
            // The snapshot must hold the run that the head on disk names, not the one the review
            // had before the revert.
            EXPECT_EQ(state.snapshot.run->id, head);
            EXPECT_EQ(fixture.session->wordEdits().owedHead(), std::nullopt) << "cleared by the adoption";
            EXPECT_EQ(fixture.editQueue().savedVersion(), version + 1);
            EXPECT_EQ(fixture.editQueue().externalVersion(), 0) << "the review's own change";
        }
    }
}

TEST(ReviewSessionRunnerWords, AReloadWithAnOwedHeadWhoseLabelsHaveNoProjectionSucceedsAndStaysReadOnly) {
    RevertFixture fixture;
    // This revert succeeds completely, so the owed head has to be set by hand below.
    ASSERT_EQ(fixture.published(fixture.revert()), std::nullopt);
    // The revert's head counts as owed still, and its run no longer fits the words.
    const ReviewWordEdits::OwedHead owed{"R1", "run-1", true};
    fixture.session->wordEdits().setOwedHead(owed);
    fixture.spanPastTheWords();
    // Read after the run was rewritten and before the reload, so a head published by the reload
    // would show as a different id.
    const std::string head = fixture.meeting.headRun();
    const auto version = fixture.editQueue().savedVersion();
    const auto shown = fixture.state().snapshot.transcript.id;

    // The reload finds a head that already belongs to the current words. It has nothing to
    // publish, yet it cannot adopt the labels either, because the span does not fit the segment.
    const auto reload = fixture.session->queued(Operation::Reload{});
    ASSERT_TRUE(fixture.settle(reload));

    EXPECT_EQ(Fixture::errorOf(*reload), std::nullopt) << "the reload itself succeeds";
    EXPECT_EQ(fixture.state().reloadProblem,
              "The words were changed, but their speaker labels could not be saved (the new speaker head is "
              "incomplete); Reload tries again." +
                  readOnly);
    // Still owed, so a later reload tries again. Clearing it here would lose the fact that the
    // labels were never adopted.
    EXPECT_EQ(fixture.session->wordEdits().owedHead(), owed);
    EXPECT_EQ(fixture.meeting.headRun(), head) << "a head on the current words is not republished";
    EXPECT_EQ(fixture.editQueue().savedVersion(), version) << "nothing adopted";
    EXPECT_EQ(fixture.state().snapshot.transcript.id, shown);
}

}  // namespace ReviewSessionRunnerWordTests
}  // namespace auren
