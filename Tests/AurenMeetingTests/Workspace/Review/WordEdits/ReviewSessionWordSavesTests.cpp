/*
 * Runs word edits through a real ReviewSession and checks what they leave behind. The tests queue
 * edits, restores, undos and splits, settle the queue, and then compare the operation's error with
 * the text on disk, the word moves, the session's own transcripts and the undo stack. Operations
 * queued together share one starting state, so the later one must be carried over the earlier
 * one's move or refused. Two tests skip the queue and call the word edits' revertCommitted and
 * refuseQueuedSplits directly, on an undo stack or queue filled by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordSaveRules.hpp"
#include "AurenMeetingTests/Workspace/Review/WordSavingReview.hpp"

namespace auren {
namespace ReviewSessionWordSavesTests {

using testsupport::WordSavingReview;
using Operation = ReviewSession::Operation;

// The tests address the words of turn T1 as segment seg-T1 and those of T2 as seg-T2. Word ranges
// count from 0 and leave out their end, so in T1 {1, 2} is "two" and {2, 4} is "three four".
std::vector<testsupport::SpokenTurn> twoTurns() {
    return {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}};
}

// The review is already open when a test body starts, so state() and the queue can be used at
// once.
struct Fixture : WordSavingReview {
    Fixture() : WordSavingReview(twoTurns()) { open(); }

    // Queues the edit as it stands, made on the segment as the review holds it.
    std::shared_ptr<Operation> queueRequest(const TranscriptWordEdit::Request& request) {
        // The operation keeps the segment as it reads now. A save that runs later can compare
        // those words with the current ones and tell whether they changed while it waited.
        const auto op = session->queued(Operation::EditWords{request, state().segments.at(request.segmentID)});
        // Marks which moves this request already accounts for. Moves beyond this count came after
        // queueing; without the mark, a move already reflected in the request's positions could be
        // applied to it again.
        op->movesSeen = editQueue().movesRead();
        return op;
    }
    // Saves the edit and expects it to succeed.
    std::shared_ptr<Operation> saved(const std::string& segmentID, std::int64_t first, std::int64_t end,
                                     const std::string& text) {
        // Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void
        // function. A null operation fails the first check and skips the error check, and is still
        // returned.
        const auto op = edit(segmentID, first, end, text);
        EXPECT_TRUE(op && settle(op));
        if (op) EXPECT_EQ(errorOf(*op), std::nullopt);
        return op;
    }
    std::size_t linesWith(const LogCapture& capture, const std::string& message) {
        // Counts whole messages equal to the log prefix plus the text, so a line that merely
        // contains the text is not counted.
        const auto lines = capture.messages("review");
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), logPrefix() + message));
    }
};

// A move maps the old word range to the new one, and both start at the same word. inT1(1, 2, 2)
// swaps one word for one; an end of 3 would mean that one word became two.
const ReviewWordMove inT1(std::int64_t first, std::int64_t end, std::int64_t newEnd) {
    return {"seg-T1", {first, end}, {first, newEnd}};
}

TEST(ReviewSessionWordSaves, ASavedEditPublishesOneRevisionAndRecordsItsMoveResultAndUndo) {
    Fixture fixture;
    const LogCapture capture;
    // Counted after the review has opened, so the comparison below sees only what the edit itself
    // publishes.
    const std::size_t before = fixture.revisions();

    // The spaces around the typed word must reach neither the saved text nor the recorded result,
    // which is why "deux" is expected on disk and in both meant and typed.
    const auto op = fixture.saved("seg-T1", 1, 2, "  deux ");

    EXPECT_EQ(fixture.revisions(), before + 1);
    EXPECT_EQ(fixture.textOnDisk("seg-T1"), "one deux three four");
    auto& state = fixture.state();
    EXPECT_EQ(fixture.editQueue().wordMoves(), (std::vector<ReviewWordMove>{inT1(1, 2, 2)}));
    ASSERT_TRUE(op->wordEditResult && op->wordEdit);
    EXPECT_EQ(op->wordEditResult->heard, "two");
    EXPECT_EQ(op->wordEditResult->meant, "deux");
    EXPECT_EQ(op->wordEditResult->typed, "deux");
    EXPECT_EQ(op->wordEditResult->typedHeard, "two") << "the words moved as the labels did";
    EXPECT_EQ(op->wordEditResult->heardBefore, std::nullopt);
    // The undo links two transcripts: TR1, the one before the edit, and the one now on disk. The
    // state must hold the latter too, since an undo is refused once the transcript has moved on.
    const ReviewWordEditUndo& undo = *op->wordEdit;
    EXPECT_EQ(undo.previous, "TR1");
    EXPECT_EQ(undo.segmentID, "seg-T1");
    EXPECT_EQ(undo.move, inT1(1, 2, 2));
    EXPECT_EQ(undo.edited, fixture.onDisk().transcript.id);
    EXPECT_EQ(state.snapshot.transcript.id, undo.edited) << "the new words were adopted";
    EXPECT_TRUE(fixture.editQueue().ownTranscripts().contains(undo.edited));
    ASSERT_TRUE(state.snapshot.run);
    // The map is keyed by the run the state now holds. at() throws when that run was not recorded,
    // which fails the test.
    EXPECT_EQ(fixture.editQueue().turnKeepingRuns().at(state.snapshot.run->id), "R1");
    // Fatal, because front() on an empty stack would be undefined behaviour.
    ASSERT_EQ(fixture.session->undoStack().entries().size(), 1u) << "an undo entry once finished";
    EXPECT_EQ(fixture.session->undoStack().entries().front().wordEdit, undo);
    EXPECT_TRUE(state.lastSavedAt);
    EXPECT_TRUE(fixture.session->exports().pending);
    EXPECT_EQ(state.reloadProblem, std::nullopt);
    EXPECT_EQ(fixture.linesWith(capture, "words edited in review"), 1u);
}

TEST(ReviewSessionWordSaves, AnEditThatChangesNothingRecordsNothing) {
    // Both passes share the same expectations: with nothing to save, a failing reread must surface
    // neither as the operation's error nor as a reload problem.
    for (const bool rereadFails : {false, true}) {
        SCOPED_TRACE(rereadFails ? "the reread fails" : "reread");
        Fixture fixture;
        const LogCapture capture;
        const std::size_t before = fixture.revisions();
        // Installed only after the fixture has opened its review, so opening cannot trip over it.
        if (rereadFails) fixture.hooks().beforeWordChangeReread = [] { throw AurenError::io("The disk is full."); };

        // Replaces "two" with "two". The request is put straight into the queue, so it is the save
        // that has to find there is nothing to write.
        const auto op = fixture.queueRequest({"seg-T1", 1, 2, "two"});
        ASSERT_TRUE(fixture.settle(op));

        EXPECT_EQ(WordSavingReview::errorOf(*op), std::nullopt);
        EXPECT_EQ(fixture.revisions(), before);
        EXPECT_TRUE(fixture.editQueue().wordMoves().empty());
        EXPECT_FALSE(op->wordEdit || op->wordEditResult);
        EXPECT_TRUE(fixture.session->undoStack().entries().empty());
        EXPECT_TRUE(fixture.editQueue().ownTranscripts().empty());
        EXPECT_FALSE(fixture.state().lastSavedAt) << "nothing was saved";
        EXPECT_FALSE(fixture.session->exports().pending);
        EXPECT_EQ(fixture.state().reloadProblem, std::nullopt);
        EXPECT_EQ(fixture.linesWith(capture, "a word edit would leave the words as they are; not saved"), 1u);
    }
}

// Both edits are made before either is saved, so the later one names its words by their positions
// in the original text.
TEST(ReviewSessionWordSaves, AnEditQueuedBehindAnotherIsSavedAtTheCarriedWordsOrRefusedQuotingWhatWasTyped) {
    struct Edit {
        std::string segmentID;
        std::int64_t first, end;
        std::string text;
    };
    struct Case {
        const char* what;
        Edit earlier, later;
        std::optional<std::string> refused;  // none: saved
        std::string wordsT1;                 // seg-T1 afterwards
    };
    // Has no full stop, because the message goes on either with the quoted text or with just the
    // stop.
    const std::string stale = "Those words changed while the edit waited to be saved; edit them again";
    // In the first case "one" becomes "uno uno", a move from {0, 1} to {0, 2}. The later edit of
    // {2, 4} is carried one word on to {3, 5}, still "three four", and gives "uno uno two drei
    // vier". The refused cases replace word 3 or word 2, both inside {2, 4}, so the words the user
    // saw are gone. Typed white space leaves nothing to quote.
    const std::vector<Case> cases{
        {"an earlier edit ahead of its words grew the segment", {"seg-T1", 0, 1, "uno uno"},
         {"seg-T1", 2, 4, "drei vier"}, std::nullopt, "uno uno two drei vier"},
        {"an earlier edit of another segment", {"seg-T2", 0, 1, "cinq"}, {"seg-T1", 1, 2, "deux"}, std::nullopt,
         "one deux three four"},
        {"its last word was replaced", {"seg-T1", 3, 4, "vier"}, {"seg-T1", 2, 4, " b   c "},
         stale + " (what you typed: \u201cb c\u201d).", "one two three vier"},
        {"its first word was replaced", {"seg-T1", 2, 3, "drei"}, {"seg-T1", 2, 4, "b c"},
         stale + " (what you typed: \u201cb c\u201d).", "one two drei four"},
        {"only white space was typed", {"seg-T1", 3, 4, "vier"}, {"seg-T1", 2, 4, "  "}, stale + ".",
         "one two three vier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fixture;
        const auto first = fixture.edit(c.earlier.segmentID, c.earlier.first, c.earlier.end, c.earlier.text);
        const auto second = fixture.edit(c.later.segmentID, c.later.first, c.later.end, c.later.text);
        ASSERT_TRUE(first && second);
        // Waits only for the later edit; the checks below rely on the earlier one having finished
        // before it.
        ASSERT_TRUE(fixture.settle(second));

        EXPECT_EQ(WordSavingReview::errorOf(*first), std::nullopt);
        EXPECT_EQ(WordSavingReview::errorOf(*second), c.refused);
        EXPECT_EQ(fixture.textOnDisk("seg-T1"), c.wordsT1);
        // Each saved edit adds one move and one undo entry, and a refused one adds neither.
        const std::size_t saves = c.refused ? 1 : 2;
        EXPECT_EQ(fixture.editQueue().wordMoves().size(), saves);
        EXPECT_EQ(fixture.session->undoStack().entries().size(), saves);
        EXPECT_EQ(second->wordEdit.has_value(), !c.refused);
    }
}

TEST(ReviewSessionWordSaves, ARestoreQueuedBeforeAWordChangeOfItsSegmentIsRefused) {
    Fixture fixture;
    const auto edit = fixture.edit("seg-T1", 1, 2, "deux");
    // A restore names no words of its own that could be carried along, so a move in its segment
    // after it was queued is enough to refuse it.
    const auto restore = fixture.queueRequest(TranscriptWordEdit::Request::restoring("seg-T1"));
    ASSERT_TRUE(fixture.settle(restore));

    EXPECT_EQ(WordSavingReview::errorOf(*edit), std::nullopt);
    EXPECT_EQ(WordSavingReview::errorOf(*restore), "Those deleted words changed meanwhile; reload and try again.");
    EXPECT_EQ(fixture.editQueue().wordMoves().size(), 1u);
    EXPECT_FALSE(restore->wordEditResult);
}

// Undoing the second edit brings back the first edit's words under a new transcript id, while the
// first undo entry still names the old id. The restoredCopies map from old id to copy is what lets
// that entry be undone.
TEST(ReviewSessionWordSaves, UndoingTheSecondOfTwoEditsAndThenTheFirstGoesThroughTheRestoredCopy) {
    Fixture fixture;
    const auto first = fixture.saved("seg-T1", 1, 2, "deux");
    const auto second = fixture.saved("seg-T1", 2, 3, "trois");
    ASSERT_EQ(fixture.textOnDisk("seg-T1"), "one deux trois four");
    // Copied, so both entries stay usable while the undos change the stack. The oldest comes
    // first, so entries[1] is the second edit.
    const std::vector<ReviewUndoEntry> entries = fixture.session->undoStack().entries();
    ASSERT_EQ(entries.size(), 2u);

    const auto undoSecond = fixture.undo(entries[1]);
    ASSERT_TRUE(fixture.settle(undoSecond));
    EXPECT_EQ(WordSavingReview::errorOf(*undoSecond), std::nullopt);
    EXPECT_EQ(fixture.textOnDisk("seg-T1"), "one deux three four");
    const std::string copy = fixture.state().snapshot.transcript.id;
    EXPECT_NE(copy, first->wordEdit->edited) << "republished under a new id";
    EXPECT_EQ(fixture.editQueue().restoredCopies(),
              (std::map<std::string, std::string>{{first->wordEdit->edited, copy}}));
    EXPECT_TRUE(fixture.editQueue().ownTranscripts().contains(copy));
    // An undo is a word change too and records the inverse move, so operations still waiting can
    // be carried over it.
    EXPECT_EQ(fixture.editQueue().wordMoves().back(), second->wordEdit->move.inverse());

    const auto undoFirst = fixture.undo(entries[0]);
    ASSERT_TRUE(fixture.settle(undoFirst));
    EXPECT_EQ(WordSavingReview::errorOf(*undoFirst), std::nullopt);
    EXPECT_EQ(fixture.textOnDisk("seg-T1"), "one two three four");
    // Two edits and two undos: undoing appends a move and does not remove the one it reverses.
    EXPECT_EQ(fixture.editQueue().wordMoves().size(), 4u);
    EXPECT_EQ(fixture.state().reloadProblem, std::nullopt);
}

TEST(ReviewSessionWordSaves, AnEditWhoseWordsChangedSinceCannotBeUndone) {
    Fixture fixture;
    fixture.saved("seg-T1", 1, 2, "deux");
    fixture.saved("seg-T1", 2, 3, "trois");
    const std::size_t before = fixture.revisions();
    // The older entry names the transcript the first edit published, but the second edit has
    // replaced it and no undo has restored a copy, so the undo is refused.
    const ReviewUndoEntry older = fixture.session->undoStack().entries().front();

    const auto undo = fixture.undo(older);
    ASSERT_TRUE(fixture.settle(undo));

    EXPECT_EQ(WordSavingReview::errorOf(*undo), "The transcript changed after that edit, so it cannot be undone.");
    EXPECT_EQ(fixture.revisions(), before);
    EXPECT_EQ(fixture.textOnDisk("seg-T1"), "one deux trois four");
    EXPECT_EQ(fixture.editQueue().wordMoves().size(), 2u);
}

TEST(ReviewSessionWordSaves, ACommittedFixRevertDropsTheWordEditsUndoEntriesAndKeepsTheOthers) {
    Fixture fixture;
    ReviewEditQueue& queue = fixture.editQueue();
    const ReviewWordEditUndo wordEdit{"TR1", "TR2", "seg-T1", inT1(1, 2, 2), inT1(1, 2, 2)};
    // Entry 2 holds only a word edit, while entry 4 holds a speaker edit as well. Both are dropped
    // whole, and entries 1 and 3 keep their order.
    fixture.session->undoStack().replace({{1, {"B1"}}, {2, {}, wordEdit}, {3, {"B2"}}, {4, {"B3"}, wordEdit}});

    const ReviewWordMove move{"seg-T2", {0, 1}, {0, 2}};
    // Hands over a finished outcome directly, so only the bookkeeping after a revert is tested.
    fixture.session->wordEdits().revertCommitted(SessionWordFixRevert::Outcome{"R9", move, "TR-reverted"});

    EXPECT_EQ(fixture.session->undoStack().entries(), (std::vector<ReviewUndoEntry>{{1, {"B1"}}, {3, {"B2"}}}));
    EXPECT_EQ(queue.wordMoves(), (std::vector<ReviewWordMove>{move}));
    EXPECT_TRUE(queue.ownTranscripts().contains("TR-reverted"));

    // A revert that published no revision of its own adds none.
    fixture.session->wordEdits().revertCommitted(SessionWordFixRevert::Outcome{"R10", move, std::nullopt});
    // The move is still recorded although no transcript is added: the words changed, and waiting
    // edits need to know it.
    EXPECT_EQ(queue.ownTranscripts().size(), 1u);
    EXPECT_EQ(queue.wordMoves().size(), 2u);
}

SpeakerEditAction splitAt(const std::string& turnID, const std::string& segmentID, std::int64_t word) {
    return {SpeakerEditAction::SplitTurn{turnID, {segmentID, word}}};
}

// Only waiting operations are refused. The running split stays although it is in the same segment,
// as do the split in seg-T2 and the rename. The mixed operation is refused as a whole, its rename
// included, because one of its actions splits seg-T1.
TEST(ReviewSessionWordSaves, AWordChangeRefusesTheQueuedSplitsOfItsSegmentOnly) {
    // The scripted engine runs nothing: what the queue holds is set by hand.
    testsupport::SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    const auto running = session.queued(Operation::Edit{{splitAt("T1", "seg-T1", 1)}});
    running->lifecycle = Operation::Lifecycle::running();
    const auto here = session.queued(Operation::Edit{{splitAt("T1", "seg-T1", 2)}});
    const auto elsewhere = session.queued(Operation::Edit{{splitAt("T2", "seg-T2", 1)}});
    const auto rename = session.queued(Operation::Edit{{testsupport::rename("S1", "Ann")}});
    const auto mixed = session.queued(Operation::Edit{{testsupport::rename("S2", "Bo"), splitAt("T1", "seg-T1", 3)}});

    session.wordEdits().refuseQueuedSplits("seg-T1");

    // The operations left must also keep their order in the queue.
    EXPECT_EQ(session.editQueue().operations(), (std::vector<std::shared_ptr<Operation>>{running, elsewhere, rename}));
    for (const auto& refused : {here, mixed}) {
        ASSERT_TRUE(refused->lifecycle.isFinished());
        EXPECT_EQ(WordSavingReview::errorOf(*refused), "The words of that turn changed; split it again.");
    }
    review.main->runUntilIdle();  // the scripted drain finishes the rest
}

TEST(ReviewSessionWordSaves, ASavedEditRefusesASplitQueuedBehindItInItsSegment) {
    Fixture fixture;
    const auto edit = fixture.edit("seg-T1", 1, 2, "deux deux");
    // Word 2 is "three" when the split is queued. Once the edit has made the text "one deux deux
    // three four", word 2 is the second "deux", so the split would cut at the wrong place.
    const auto split = fixture.session->queued(Operation::Edit{{splitAt("T1", "seg-T1", 2)}});
    ASSERT_TRUE(fixture.settle(split));

    EXPECT_EQ(WordSavingReview::errorOf(*edit), std::nullopt);
    EXPECT_EQ(WordSavingReview::errorOf(*split), "The words of that turn changed; split it again.");
    EXPECT_TRUE(fixture.state().snapshot.journal.edits.empty()) << "the split was not saved";
}

TEST(ReviewSessionWordSaves, TheWordsOfAnEditAsShownAndAsDescribed) {
    Fixture fixture;
    const TranscriptSegment& segment = fixture.state().segments.at("seg-T1");
    // The segment has words 0 to 3, so the range {3, 5} gives "four" for index 3 and nothing for
    // index 4.
    EXPECT_EQ(ReviewWordSaveRules::shownWords(segment, {3, 5}), (std::vector<std::optional<std::string>>{"four", std::nullopt}))
        << "an index past the words is absent";
    // A restore has no typed text, so a description naming its segment takes its place.
    EXPECT_EQ(ReviewWordEditRules::typed(TranscriptWordEdit::Request::restoring("seg-1")),
              "(restore of deleted words, segment seg-1)");
    EXPECT_EQ(ReviewWordEditRules::typed({"seg-1", 0, 1, " b \n c "}), "b c");
}

}  // namespace ReviewSessionWordSavesTests
}  // namespace auren
