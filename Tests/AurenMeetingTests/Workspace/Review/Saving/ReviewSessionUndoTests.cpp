/*
 * Checks which change session.undo() takes back, and how dropQueued() ends operations that have
 * not started. An undo takes the newest change still in the edit queue and turns to the undo stack
 * only when the queue has none. A waiting change is dropped at once, while one being saved is
 * marked undone and gets a revert queued behind it. Commands run on an executor that the tests
 * pump by hand, directly or through outcome(), so the state between two steps can be inspected.
 * Setting the engine's holdNext before queuing keeps an operation in the middle of saving until
 * release().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionUndoTests {

using Operation = ReviewSession::Operation;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

// Compared with the whole text of the error, so a change of wording fails the refusal cases.
constexpr const char* nothingToUndo = "There is no change in this window to undo.";

// Neither speaker has a name, so the shown names start as "Speaker 1" and "Speaker 2"; the tests
// expect these again once a rename is dropped. T1 has four words, so word 1 of "seg-T1" exists for
// the fix reverts.
std::vector<SpokenTurn> twoSpeakers() {
    return {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}};
}

SpeakerEditAction rename(std::string speakerID, std::optional<std::string> name) {
    return {SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}

// An entry of a single batch. The tests list entries by rising order, so the last one is the
// newest.
ReviewSession::UndoEntry entry(std::int64_t order, std::string batch) { return {order, {std::move(batch)}}; }

// The outcome of a launched command once the executor is idle; none while it
// still runs.
struct Outcome {
    // While this is false the error is empty too, so a test has to check it before it reads a
    // missing error as success.
    bool finished = false;
    std::optional<AurenError> error;
};
// Pumps first, then calls get() only on a finished task, so a command stuck behind a held
// operation gives an unfinished outcome. It can be asked again for the same task later, as the
// revert below is before and after the release.
Outcome outcome(SpokenReview& review, const LaunchedTask<void>& running) {
    review.main->runUntilIdle();
    if (!running.isFinished()) return {};
    return {true, errorOf([&] { running.get(); })};
}

// std::get throws when the operation is not an Undo, so a wrong kind fails the test. The result
// refers into the operation, which must outlive its use.
const Operation::UndoTarget& undoTargetOf(const std::shared_ptr<Operation>& operation) {
    return std::get<Operation::Undo>(operation->kind).target;
}

// Two undos in a row meet the two states a queued change can be in. The first finds the rename of
// S2 still waiting and removes it; the second finds only the rename of S1, already being saved,
// and has to queue a revert.
TEST(ReviewSessionUndo, DropsAChangeNotYetSavingAndRevertsTheOneSaving) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    const LogCapture capture;
    // Has to be set before the first rename is queued; otherwise that rename would be saved by the
    // next pump and nothing would be left in the saving state.
    review.engine->holdNext = true;
    const auto first = launch(review.main, session.speakerEdits().apply({rename("S1", "Ann")}));
    review.main->runUntilIdle();
    ASSERT_TRUE(review.engine->isHolding());
    const auto second = launch(review.main, session.speakerEdits().apply({rename("S2", "Bo")}));
    review.main->runUntilIdle();
    ASSERT_EQ(session.editQueue().operations().size(), 2u);
    // Both operations are kept by pointer, because the dropped one leaves the queue and its flags
    // are read after that.
    const std::shared_ptr<Operation> saving = session.editQueue().operations()[0];
    const std::shared_ptr<Operation> waiting = session.editQueue().operations()[1];
    EXPECT_EQ(session.shown().speaker("S2")->name, "Bo");

    const auto dropping = launch(review.main, session.undo());
    const Outcome dropped = outcome(review, dropping);
    ASSERT_TRUE(dropped.finished) << "a queued change is dropped at once";
    EXPECT_FALSE(dropped.error);
    // The dropped rename's own command has to end as well, or its caller would wait for a save
    // that is not coming.
    const Outcome secondOutcome = outcome(review, second);
    EXPECT_TRUE(secondOutcome.finished);
    EXPECT_FALSE(secondOutcome.error) << "the dropped change's command returns normally";
    EXPECT_TRUE(waiting->undone);
    EXPECT_EQ(waiting->lifecycle, Operation::Lifecycle::finished(false));
    EXPECT_EQ(session.editQueue().operations(), std::vector<std::shared_ptr<Operation>>{saving});
    EXPECT_EQ(session.shown().speaker("S2")->name, "Speaker 2") << "its actions are no longer shown";
    EXPECT_EQ(session.shown().speaker("S1")->name, "Ann");
    const auto lines = capture.messages("review");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Session " + session.state().snapshot.manifest.id + ": dropped an unsaved change (undo)"),
              lines.end());

    // Only the rename of S1 is left in the queue now, so this undo targets it.
    const auto reverting = launch(review.main, session.undo());
    // The revert stands behind the held save, so this command cannot end before release(), unlike
    // the first undo.
    EXPECT_FALSE(outcome(review, reverting).finished) << "waits for the revert";
    EXPECT_TRUE(saving->undone);
    ASSERT_EQ(session.editQueue().operations().size(), 2u);
    EXPECT_EQ(undoTargetOf(session.editQueue().operations()[1]), Operation::UndoTarget::operation(saving));
    EXPECT_TRUE(session.editQueue().operations()[1]->optimistic.empty());

    review.engine->release();
    EXPECT_TRUE(outcome(review, first).finished);
    const Outcome reverted = outcome(review, reverting);
    EXPECT_TRUE(reverted.finished);
    EXPECT_FALSE(reverted.error);
    // The two runs are the save of S1 and its revert, in queue order; a third would be the dropped
    // rename.
    ASSERT_EQ(review.engine->ran.size(), 2u) << "the dropped change never ran";
    EXPECT_EQ(review.engine->ran[0], saving);
}

// The queue becomes reload, rename, exports, fix revert, undo. Searching from the newest end, the
// undo has to step over the last three and drop the rename.
TEST(ReviewSessionUndo, PassesOverRereadsExportRewritesFixRevertsAndUndos) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    // A reread runs; a rename waits behind it, with operations no undo
    // takes back queued after it.
    review.engine->holdNext = true;
    // The held reload keeps the rename waiting, so that it can be dropped instead of reverted.
    session.queued(Operation::Reload{});
    review.main->runUntilIdle();
    ASSERT_TRUE(review.engine->isHolding());
    const auto renaming = launch(review.main, session.speakerEdits().apply({rename("S1", "Ann")}));
    review.main->runUntilIdle();
    // Taken before the next three are queued, while the rename is still the last operation.
    const std::shared_ptr<Operation> change = session.editQueue().operations().back();
    session.queued(Operation::Exports{});
    session.queued(Operation::RevertWordFix{WordRef{"seg-T1", 1}});
    session.queued(Operation::Undo{Operation::UndoTarget::saved(entry(1, "B1"))});
    // A saved entry that an undo looking at the stack first would take; it has to survive.
    session.undoStack().replace({entry(2, "B2")});

    const auto undoing = launch(review.main, session.undo());
    const Outcome undone = outcome(review, undoing);
    ASSERT_TRUE(undone.finished);
    EXPECT_FALSE(undone.error);
    EXPECT_TRUE(change->undone);
    EXPECT_EQ(change->lifecycle, Operation::Lifecycle::finished(false));
    // Five operations were queued and one was dropped.
    EXPECT_EQ(session.editQueue().operations().size(), 4u) << "the reread and the three after the change stay";
    EXPECT_EQ(session.undoStack().entries().size(), 1u) << "the stack is not touched while the queue has a change";
    EXPECT_TRUE(outcome(review, renaming).finished);
    // Lets the held reload and the operations behind it run out before the review is destroyed.
    review.engine->release();
    review.main->runUntilIdle();
}

// With an empty queue the undo takes B2 from the end of the stack and runs it as an Undo aimed at
// that saved entry. B1 stays for the next undo.
TEST(ReviewSessionUndo, WithNoChangeInTheQueueUndoesTheNewestSavedOne) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    session.undoStack().replace({entry(1, "B1"), entry(2, "B2")});
    const auto undoing = launch(review.main, session.undo());
    const Outcome undone = outcome(review, undoing);
    ASSERT_TRUE(undone.finished);
    EXPECT_FALSE(undone.error);
    ASSERT_EQ(review.engine->ran.size(), 1u);
    EXPECT_EQ(undoTargetOf(review.engine->ran[0]), Operation::UndoTarget::saved(entry(2, "B2")));
    EXPECT_TRUE(review.engine->ran[0]->optimistic.empty());
    EXPECT_EQ(session.undoStack().entries(), std::vector<ReviewSession::UndoEntry>{entry(1, "B1")});
}

TEST(ReviewSessionUndo, AFailedUndoComesBackUnchanged) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    session.undoStack().replace({entry(1, "B1")});
    // The error the engine gives for the next operation it runs, so it must be in place before the
    // undo is launched.
    review.engine->outcomes.push_back(std::make_exception_ptr(
        AurenError::invalidInput("The transcript changed after that edit, so it cannot be undone.")));
    const auto undoing = launch(review.main, session.undo());
    const Outcome failed = outcome(review, undoing);
    ASSERT_TRUE(failed.finished);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->kind(), AurenError::Kind::invalidInput);
    EXPECT_EQ(std::string(failed.error->what()), "The transcript changed after that edit, so it cannot be undone.");
}

// Each case gets a new review, so no queue or stack carries over. A refusal must leave both as
// they were, which the counts taken before the undo prove.
TEST(ReviewSessionUndo, RefusesWhenThereIsNothingToUndoOrTheReviewIsPaused) {
    struct Case {
        std::string name;
        bool fixRevertSaving;
        bool paused;
        AurenError::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"nothing changed", false, false, AurenError::Kind::invalidInput, nothingToUndo},
        {"only a fix revert", true, false, AurenError::Kind::invalidInput, nothingToUndo},
        {"a paused review", false, true, AurenError::Kind::unavailable,
         "Cleaning up. The review is read-only until it finishes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(twoSpeakers());
        ReviewSession& session = review.open();
        if (c.fixRevertSaving) {
            // Holds the fix revert in the middle of saving, to show that even a running one does
            // not count as a change to undo.
            review.engine->holdNext = true;
            session.queued(Operation::RevertWordFix{WordRef{"seg-T1", 1}});
            review.main->runUntilIdle();
        }
        if (c.paused) {
            // Gives the paused review something to undo, so the refusal can only come from the
            // pause.
            session.undoStack().replace({entry(1, "B1")});
            // The text of the pause opens the expected message: "Cleaning up." is followed by the
            // sentence about the read-only review.
            session.editQueue().pauses() = {
                {ReviewMaintenance::Hold(ReviewMaintenance::Command::cleanUp), "Cleaning up."}};
        }
        const auto queuedBefore = session.editQueue().operations().size();
        const auto stackBefore = session.undoStack().entries();
        const auto undoing = launch(review.main, session.undo());
        const Outcome refused = outcome(review, undoing);
        ASSERT_TRUE(refused.finished);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->kind(), c.kind);
        EXPECT_EQ(std::string(refused.error->what()), c.message);
        EXPECT_EQ(session.editQueue().operations().size(), queuedBefore);
        EXPECT_EQ(session.undoStack().entries(), stackBefore);
        review.engine->release();
        review.main->runUntilIdle();
    }
}

// Drops two operations one at a time, the first as a success and the second with an error. The
// callback passed to dropQueued decides the result: a null exception pointer means no error.
TEST(ReviewSessionUndo, DroppingQueuedOperationsFinishesEachOnceAndShowsTheRest) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    int changes = 0;
    int finishes = 0;
    session.setOnChange([&] { ++changes; });
    session.hooks().operationFinished = [&](Operation&) { ++finishes; };
    // Both queued before the drain gets to run: neither runs.
    const auto edit = session.queued(Operation::Edit{{rename("S1", "Ann")}}, {rename("S1", "Ann")});
    const auto relabel = session.queued(Operation::Relabel{{"session", "diarize"}});
    int woke = 0;
    // The lambda is a coroutine without captures. A captured value would die with the temporary
    // lambda while the coroutine is suspended, so the operation and the counter are passed as
    // parameters, which the coroutine frame keeps.
    const auto waiter = launch(review.main, [](std::shared_ptr<Operation> operation, int& woke) -> Task<void> {
        co_await ReviewOperation::wait(std::move(operation));
        ++woke;
    }(edit, woke));
    // The status is that of the first operation in the queue, so it changes to the relabel's once
    // the edit is dropped.
    ASSERT_EQ(session.state().activity, "Saving…");

    // Queuing may have reported changes already, so only the difference made by the drop is
    // checked.
    const int changesBefore = changes;
    session.dropQueued({edit}, [](const Operation&) { return std::exception_ptr(); });
    EXPECT_EQ(session.editQueue().operations(), std::vector<std::shared_ptr<Operation>>{relabel});
    EXPECT_EQ(session.state().activity, "Labelling speakers again…") << "the remaining operation's status";
    EXPECT_EQ(session.shown().speaker("S1")->name, "Speaker 1") << "the dropped operation is no longer shown";
    EXPECT_EQ(changes, changesBefore + 1);
    EXPECT_EQ(edit->lifecycle, Operation::Lifecycle::finished(false));
    EXPECT_EQ(finishes, 1);

    const std::string closed =
        "The review closed before the speaker labels could be reread, so a change was not saved.";
    session.dropQueued({relabel}, [&](const Operation&) {
        return std::make_exception_ptr(AurenError::unavailable(closed));
    });
    EXPECT_TRUE(session.editQueue().operations().empty());
    EXPECT_FALSE(session.state().activity) << "cleared with the last one";
    // The result has two levels: it is set once the operation has ended, and the pointer in it is
    // non-null only for a failure.
    ASSERT_TRUE(relabel->result && *relabel->result);
    EXPECT_EQ(errorDescription(*relabel->result), closed);

    // The first pump since queuing. The drain finds an empty queue, so the engine has nothing to
    // run.
    review.main->runUntilIdle();
    EXPECT_TRUE(waiter.isFinished());
    EXPECT_EQ(woke, 1) << "the suspended waiter wakes once";
    EXPECT_EQ(finishes, 2);
    EXPECT_TRUE(review.engine->ran.empty()) << "nothing dropped ran";
}

}  // namespace ReviewSessionUndoTests
}  // namespace auren
