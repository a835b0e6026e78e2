/*
 * Covers the path of a word edit from the words picked in the window to the operation in the edit
 * queue, and on to the caller that waits for it. The window names words by the positions it saw at
 * some revision; the session refuses the edit, or carries those positions through the changes
 * saved since and queues an operation. The saved changes and blocked states are set up directly in
 * the session's state and queue, so no earlier edit has to run. Where an operation does run, a
 * scripted engine holds it, fails it or records it.
 */
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionWordEditsTests {

using Operation = ReviewSession::Operation;
using Kind = TranscriptWordFixKind;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

// Word positions count from zero within a segment, so in the first turn word 1 is "two" and word 2
// is "three". The expected ranges and shown texts below rely on this.
std::vector<SpokenTurn> twoTurns() {
    return {{.id = "T1", .start = 0, .end = 6, .speakerID = "S1", .words = "one two three four five six"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "seven eight nine"}};
}

WordRef inT1(std::int64_t word) { return {"seg-T1", word}; }

// The review saved one word change in T1's segment, its second word made two.
void savedWordChange(ReviewSession& session) {
    // The range from 1 up to but not including 2 became 1 up to 3. Later words move up by one: a
    // word seen at 2 before the change is at 3 after it, while word 1 itself was replaced and has
    // no new position.
    session.editQueue().wordMoves() = {ReviewWordMove{"seg-T1", {1, 2}, {1, 3}}};
    // Counts the move as already part of the words shown. A revision starting with 1 has therefore
    // seen it, and one starting with 0 has not. The segment's text stays as it was opened; only
    // the bookkeeping changes.
    session.editQueue().setMovesRead(1);
}

// The word checks of the shown snapshot found its base revision unreadable.
void unreadableBase(ReviewSession& session) {
    // The key is taken from the state at the time of the call, so a case that also changes the
    // snapshot has to do that first for these checks to count.
    auto& state = session.state();
    session.wordCheckReads().take(ReviewSession::WordChecks{.key = ReviewSession::WordChecks::keyOf(state.snapshot),
                                                 .base = std::nullopt,
                                                 .baseUnreadable = true,
                                                 .repeatedIDs = false,
                                                 .revertRefusal = std::nullopt});
}

// The end is exclusive: a fix from 1 to 3 covers words 1 and 2.
TranscriptWordFix fixOf(std::int64_t first, std::int64_t end, std::string heard, Kind kind) {
    TranscriptWordFix fix;
    fix.first = first;
    fix.end = end;
    fix.heard = std::move(heard);
    fix.kind = std::move(kind);
    return fix;
}

// Throws if the operation is of another kind, which fails the calling test. The reference points
// into the operation, so the operation must be kept while it is used.
const Operation::EditWords& editOf(const std::shared_ptr<Operation>& operation) {
    return std::get<Operation::EditWords>(operation->kind);
}

// Several cases set up two reasons to refuse at once, and the sentence expected shows which one is
// looked at first. The order that results is: words reread from outside, transcript changed,
// journal unreadable, base unreadable, and then the words themselves. Refusals about the words
// having changed repeat the typed text so that it is not lost; the blocked states give their bare
// message.
TEST(ReviewSessionWordEdits, RefusesInOrderWithWhatWasTypedAndQueuesNothing) {
    const std::string changedElsewhere = "The words were changed elsewhere while you edited them; edit them again";
    const std::string changed = "Those words changed while you edited them; edit them again";
    const std::string notAsShown = "Those words were changed elsewhere while you edited them; edit them again";
    // The typed text is quoted with its whitespace collapsed: "  a   b " comes back as “a b”. Text
    // that is nothing but whitespace gets no quote, and the sentence just ends with a full stop.
    const std::string aside = " (what you typed: “a b”).";
    struct Case {
        std::string name;
        std::function<void(ReviewSession&)> meanwhile;
        std::vector<WordRef> words;
        std::string typed;
        ReviewRevision seen;
        std::optional<std::vector<std::string>> expecting;
        std::string refusal;
    };
    const auto noChange = [](ReviewSession&) {};
    // Moves the epoch past the 0 that the revisions in the cases carry as their second number.
    const auto epoch = [](ReviewSession& session) { session.editQueue().setWordsEpoch(1); };
    // The last case follows the words through a move. Word 2 was seen at revision 0, so it is
    // carried to position 3 before its text is compared. The segment still reads as opened, so
    // position 3 is "four" and not the expected "three". Compared at its old position, the word
    // would have matched and the edit would have gone through.
    const Case cases[] = {
        {"the words reread from outside, before any other refusal",
         [](ReviewSession& session) {
             session.editQueue().setWordsEpoch(1);
             session.state().snapshot.transcriptChanged = true;
         },
         {inT1(2)}, "  a   b ", ReviewRevision{0, 0, "R1"}, std::nullopt, changedElsewhere + aside},
        {"nothing typed: the bare sentence", epoch, {inT1(2)}, " \t ", ReviewRevision{0, 0, "R1"}, std::nullopt,
         changedElsewhere + "."},
        {"the transcript changed after labelling",
         [](ReviewSession& session) {
             session.state().snapshot.transcriptChanged = true;
             session.state().snapshot.journal.tornTail = true;
         },
         {inT1(2)}, "a b", ReviewRevision{0, 0, "R1"}, std::nullopt,
         ReviewSession::labelAgainFirst.message()},
        {"a torn journal",
         [](ReviewSession& session) {
             session.state().snapshot.journal.tornTail = true;
             unreadableBase(session);
         },
         {inT1(2)}, "a b", ReviewRevision{0, 0, "R1"}, std::nullopt,
         ReviewSession::speakerChangesUnreadable.message()},
        {"an unreadable journal line",
         [](ReviewSession& session) { session.state().snapshot.journal.unreadableLines = 1; }, {inT1(2)}, "a b",
         ReviewRevision{0, 0, "R1"}, std::nullopt, ReviewSession::speakerChangesUnreadable.message()},
        {"an unreadable base revision",
         [](ReviewSession& session) {
             session.state().snapshot.transcript.fixedFrom = "TR0";
             unreadableBase(session);
             session.editQueue().wordMoves() = {ReviewWordMove{"seg-T1", {1, 2}, {1, 3}}};
             session.editQueue().setMovesRead(1);
         },
         {inT1(1)}, "a b", ReviewRevision{0, 0, "R1"}, std::nullopt, ReviewSession::baseUnreadable.message()},
        {"a word a saved change replaced", savedWordChange, {inT1(1), inT1(2)}, "a b", ReviewRevision{0, 0, "R1"},
         std::nullopt, changed + aside},
        {"fewer shown texts than words", noChange, {inT1(2), inT1(3)}, "a b", ReviewRevision{0, 0, "R1"},
         std::vector<std::string>{"three"}, notAsShown + aside},
        {"a word shown in another case", noChange, {inT1(2)}, "a b", ReviewRevision{0, 0, "R1"},
         std::vector<std::string>{"Three"}, notAsShown + aside},
        {"a word shown before a saved change moved it", savedWordChange, {inT1(2)}, "a b",
         ReviewRevision{0, 0, "R1"}, std::vector<std::string>{"three"}, notAsShown + aside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, so that no state or queued operation carries over into the
        // next.
        SpokenReview review(twoTurns());
        ReviewSession& session = review.open();
        c.meanwhile(session);
        // The refusal is thrown by the call itself, before there is a waiter, so no executor has
        // to run here.
        const auto refused = errorOf([&] {
            session.wordEdits().queueWordEdit(
                {.words = c.words, .text = c.typed, .seen = c.seen, .expecting = c.expecting});
        });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), AurenError::Kind::invalidInput);
        EXPECT_EQ(std::string(refused->what()), c.refusal);
        EXPECT_TRUE(session.editQueue().operations().empty());
    }
}

// The same saved change is looked at from different revisions. Seen at revision 1, words 3 and 4
// stay put and give the range 3 to 5. Seen at revision 0, words 2 and 3 move up to the same range.
// When the change has been taken back, words 3 and 4 seen at revision 1 go through its inverse,
// from 1 to 3 back to 1 to 2, and give 2 to 4.
TEST(ReviewSessionWordEdits, QueuesTheWordsCarriedThroughTheChangesSavedSince) {
    struct Case {
        std::string name;
        std::function<void(ReviewSession&)> meanwhile;
        std::optional<ReviewRevision> seen;
        std::vector<WordRef> words;
        std::int64_t first;
        std::int64_t end;
    };
    const Case cases[] = {
        {"seen as shown now", savedWordChange, ReviewRevision{1, 0, "R1"}, {inT1(3), inT1(4)}, 3, 5},
        {"no revision: no epoch or move check",
         [](ReviewSession& session) {
             savedWordChange(session);
             // An epoch that would refuse an edit with a revision; without one there is nothing to
             // compare it with, and the positions are used as given.
             session.editQueue().setWordsEpoch(3);
         },
         std::nullopt, {inT1(3), inT1(4)}, 3, 5},
        {"after a saved change of the segment: shifted", savedWordChange, ReviewRevision{0, 0, "R1"},
         {inT1(2), inT1(3)}, 3, 5},
        {"a change taken back since: through its inverse",
         [](ReviewSession& session) {
             savedWordChange(session);
             session.editQueue().setMovesRead(0);
         },
         ReviewRevision{1, 0, "R1"}, {inT1(3), inT1(4)}, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(twoTurns());
        ReviewSession& session = review.open();
        c.meanwhile(session);
        const auto operation = session.wordEdits().queuedWordEdit({.words = c.words, .text = "  new   words ", .seen = c.seen});
        ASSERT_TRUE(operation);
        ASSERT_EQ(session.editQueue().operations().size(), 1u);
        const auto& request = editOf(operation).request;
        EXPECT_EQ(request.segmentID, "seg-T1");
        EXPECT_EQ(request.first, c.first);
        EXPECT_EQ(request.end, c.end);
        // Typed words are not marked verbatim, unlike the words put back by a revert below.
        EXPECT_FALSE(request.verbatim);
        EXPECT_FALSE(request.restoresRemoved);
        EXPECT_EQ(editOf(operation).segment.id, "seg-T1");
        EXPECT_TRUE(operation->optimistic.empty());
        // The range is already carried to the words shown now, so the operation has to record the
        // present count of moves. An older count would have the same moves applied to it again.
        EXPECT_EQ(operation->movesSeen, session.editQueue().movesRead());
        review.main->runUntilIdle();  // the drain runs it, so that nothing is left waiting
    }

    SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    // Picking no words is not an error: it gives an empty waiter and queues nothing.
    EXPECT_FALSE(session.wordEdits().queueWordEdit({.words = {}, .text = "a", .seen = session.shown().revision()}))
        << "no words: no waiter";
    EXPECT_TRUE(session.editQueue().operations().empty());
    const auto shown = session.wordEdits().queueWordEdit({.words = {inT1(2)},
                                                          .text = "a",
                                                          .seen = session.shown().revision(),
                                                          .expecting = std::vector<std::string>{"three"}});
    EXPECT_TRUE(shown) << "words that read as shown";
    review.main->runUntilIdle();
}

// A save can succeed and the operation still fail afterwards. The window must then hear of the
// saved edit first, or it would take the error to mean that nothing was saved.
TEST(ReviewSessionWordEdits, TheWaiterTellsTheWindowOfASavedEditBeforeItsError) {
    const ReviewWordEdit saved{.heard = "three", .meant = "tree"};
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "saved, then failing" : "saved");
        SpokenReview review(twoTurns());
        ReviewSession& session = review.open();
        // Holding the engine keeps the operation unfinished, so that the test can put a saved
        // result on it before deciding how it ends.
        review.engine->holdNext = true;
        std::vector<std::string> events;
        const auto waiter = session.wordEdits().queueWordEdit({.words = {inT1(2)}, .text = "tree"},
                                                  [&](const ReviewWordEdit& edit) {
                                                      EXPECT_EQ(edit, saved);
                                                      events.push_back("committed");
                                                  });
        ASSERT_TRUE(waiter);
        std::optional<ReviewWordEdit> result;
        // The coroutine gets what it needs as parameters and captures nothing. Parameters live in
        // its frame, while captures would live in the temporary lambda, which is destroyed at the
        // end of this statement with the coroutine still suspended. The two references stay valid
        // because the locals outlive the finished wait.
        const auto waiting = launch(review.main, [](ReviewWordEdits::WordEditWaiter wait,
                                                    std::vector<std::string>& events,
                                                    std::optional<ReviewWordEdit>& result) -> Task<void> {
            try {
                result = co_await wait();
                events.push_back("returned");
            } catch (const AurenError&) {
                events.push_back("thrown");
            }
        }(*waiter, events, result));
        review.main->runUntilIdle();
        ASSERT_TRUE(review.engine->isHolding());
        EXPECT_TRUE(events.empty());
        // Set while the engine still holds the operation. This is the value the callback is
        // expected to receive, whether the operation then returns or fails.
        session.editQueue().operations().front()->wordEditResult = saved;
        if (fails) {
            review.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The disk is full.")));
        }
        review.engine->release();
        review.main->runUntilIdle();
        ASSERT_TRUE(waiting.isFinished());
        EXPECT_EQ(events, (std::vector<std::string>{"committed", fails ? "thrown" : "returned"}));
        if (!fails) {
            EXPECT_EQ(result, saved);
        }
    }
}

TEST(ReviewSessionWordEdits, RevertingAFixTakesBackAReviewEditByWordsAndAnAutomaticFixByItself) {
    SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    // The first fix covers words 1 and 2 and came from a review edit; the second covers word 4
    // alone and was automatic. Word 0 has no fix.
    session.state().segments.at("seg-T1").fixes =
        std::vector<TranscriptWordFix>{fixOf(1, 3, "to three", Kind::reviewEdit), fixOf(4, 5, "fife", Kind::term)};
    // Runs one revert to its end and gives back its error, or nothing when it succeeded.
    const auto revert = [&](WordRef ref) {
        const auto running = launch(review.main, session.wordEdits().revertWordFix(std::move(ref)));
        review.main->runUntilIdle();
        EXPECT_TRUE(running.isFinished());
        return errorOf([&] { running.get(); });
    };

    // Only the second word of the fix is named, yet the whole range from 1 to 3 is replaced with
    // what was heard there. A review edit is thus taken back as another edit of words.
    EXPECT_FALSE(revert(inT1(2)));
    ASSERT_EQ(review.engine->ran.size(), 1u);
    const auto& request = editOf(review.engine->ran[0]).request;
    EXPECT_EQ(request.first, 1);
    EXPECT_EQ(request.end, 3) << "every word of the review edit";
    EXPECT_EQ(request.text, "to three");
    EXPECT_TRUE(request.verbatim);

    // An automatic fix goes to the engine as an operation of its own kind, which names the word
    // and carries no text.
    EXPECT_FALSE(revert(inT1(4)));
    ASSERT_EQ(review.engine->ran.size(), 2u);
    EXPECT_EQ(std::get<Operation::RevertWordFix>(review.engine->ran[1]->kind).word, inT1(4));

    const auto notFixed = revert(inT1(0));
    ASSERT_TRUE(notFixed);
    EXPECT_EQ(std::string(notFixed->what()), "That word was not fixed automatically.");

    session.state().snapshot.transcriptChanged = true;
    // Word 4 still has its fix, so the refusal comes from the changed transcript alone, and the
    // count of operations run stays at 2.
    const auto blocked = revert(inT1(4));
    ASSERT_TRUE(blocked);
    EXPECT_EQ(std::string(blocked->what()), ReviewSession::labelAgainFirst.message());
    EXPECT_EQ(review.engine->ran.size(), 2u);
}

}  // namespace ReviewSessionWordEditsTests
}  // namespace auren
