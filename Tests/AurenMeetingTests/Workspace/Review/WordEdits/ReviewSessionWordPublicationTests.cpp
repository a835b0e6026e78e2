/*
 * Runs word changes through publication and checks what the session records when a step of it
 * fails. The fixture makes one edit without queueing it, turns it into a change, and publishes
 * that change against a session folder on disk. Hooks make the head step or the reread of the
 * labels fail, and some tests replace the change's work altogether. The line drawn throughout is
 * whether the words reached the disk: if they did, the edit counts as committed whatever fails
 * later, and if not, nothing is recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/TestEnv.hpp"
#include "AurenMeetingTests/Workspace/Review/WordSavingReview.hpp"

namespace auren {
namespace ReviewSessionWordPublicationTests {

using testsupport::WordSavingReview;
using Operation = ReviewSession::Operation;
using Outcome = SessionWordEdit::Outcome;

std::vector<testsupport::SpokenTurn> twoTurns() {
    return {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}};
}

const std::string diskFull = "The disk is full.";
const std::string readOnly = " The review is read-only until they are reread.";

struct Fixture : WordSavingReview {
    // The edit of T1's second word to "deux", not queued: its publication is
    // run by the test.
    std::shared_ptr<Operation> op;
    int rereads = 0;

    Fixture() : WordSavingReview(twoTurns()) {
        // The session has to be open before the segment and the saved version below can be read
        // from it.
        open();
        // Replaces the range from 1 to 2, the word "two", so the segment reads "one deux three
        // four" once published.
        const TranscriptWordEdit::Request request{"seg-T1", 1, 2, "deux"};
        op = Operation::make(Operation::EditWords{request, state().segments.at("seg-T1")}, editQueue().savedVersion(),
                             "R1");
        // Counts the rereads without disturbing them; tests that put in a hook of their own have
        // to keep the count themselves.
        hooks().beforeWordChangeReread = [this] { ++rereads; };
    }
    // The operation is handed to the change along with the request, and publishing records its
    // result there. That is why the tests read the outcome from the operation.
    ReviewWordEdits::WordChange<Outcome> editChange() {
        const auto& edit = std::get<Operation::EditWords>(op->kind);
        return session->wordEdits().wordEditChange(edit.request, edit.segment, op);
    }
    // The edit's change with the publisher's head step failing; the changes
    // made after it publish as usual.
    ReviewWordEdits::WordChange<Outcome> headFailingEditChange() {
        // The hook is in place only while the change is made and is cleared before the change is
        // published. The failure thus stays with this change, and the repair of the head that
        // follows can succeed.
        hooks().beforePublishStep = [](TranscriptPublisher::Step step) {
            if (step == TranscriptPublisher::Step::head) throw AurenError::io(diskFull);
        };
        auto change = editChange();
        hooks().beforePublishStep = nullptr;
        return change;
    }
    // Publishes the change; its error's sentence, or none.
    template <class Value>
    std::optional<std::string> published(ReviewWordEdits::WordChange<Value> change,
                                         std::optional<std::optional<Value>>* result = nullptr) {
        return ranToEnd(session->wordEdits().publishWordChange(std::move(change)), result);
    }
    // Rereads fail with the disk full.
    void failRereads() {
        hooks().beforeWordChangeReread = [this] {
            ++rereads;
            throw AurenError::io(diskFull);
        };
    }
};

// The words and the head are published, and only the reread fails. The edit stays committed and
// exports become pending, but the session goes on showing TR1 while the disk already holds the new
// words. It turns read-only because further edits would start from labels that no longer match.
TEST(ReviewSessionWordPublication, APublishedChangeWhoseLabelsDoNotRereadStaysCommittedAndTurnsReadOnly) {
    Fixture fixture;
    fixture.failRereads();

    EXPECT_EQ(fixture.published(fixture.editChange()), "The words were edited, but the review could not be refreshed.");

    auto& state = fixture.state();
    EXPECT_TRUE(fixture.op->wordEdit && fixture.op->wordEditResult) << "committed";
    EXPECT_EQ(fixture.editQueue().wordMoves().size(), 1u);
    EXPECT_TRUE(state.lastSavedAt);
    EXPECT_TRUE(fixture.session->exports().pending);
    EXPECT_EQ(state.reloadProblem,
              "The words were edited, but the window could not reread the speaker labels: " + diskFull + readOnly);
    EXPECT_EQ(state.snapshot.transcript.id, "TR1") << "nothing adopted";
    EXPECT_EQ(fixture.textOnDisk("seg-T1"), "one deux three four");
}

TEST(ReviewSessionWordPublication, AHeadThatFailedButIsRepairedAtOnceEndsWithoutAnError) {
    Fixture fixture;
    auto change = fixture.headFailingEditChange();

    std::optional<std::optional<Outcome>> result;
    // The repair and the reread succeed within the same call, so the failed head step never
    // reaches the caller.
    EXPECT_EQ(fixture.published(std::move(change), &result), std::nullopt);

    auto& state = fixture.state();
    ASSERT_TRUE(result && *result) << "the outcome of the incomplete publication";
    ASSERT_TRUE(fixture.op->wordEdit);
    EXPECT_EQ(fixture.op->wordEdit->edited, (*result)->transcriptID);
    EXPECT_EQ(fixture.session->wordEdits().owedHead(), std::nullopt) << "cleared by the adoption";
    EXPECT_EQ(state.reloadProblem, std::nullopt);
    EXPECT_EQ(state.snapshot.transcript.id, (*result)->transcriptID);
    // Read from disk, to compare the run the session adopted with the one the head really names.
    const auto head = SessionSpeakerStore::readHead(fixture.folder(), testsupport::testEnv());
    ASSERT_TRUE(head && state.snapshot.run);
    EXPECT_EQ(state.snapshot.run->id, head->runID);
    EXPECT_EQ(fixture.editQueue().turnKeepingRuns().at(head->runID), "R1") << "the repaired head keeps the shown run's turns";
    EXPECT_FALSE(state.snapshot.transcriptChanged);
    EXPECT_TRUE(state.lastSavedAt);
    EXPECT_EQ(fixture.rereads, 1);
}

// The repair writes a new head, but its run cannot be read back, so the labels shown cannot be
// replaced. The head has to stay owed, or a later reload would have nothing telling it to try
// again.
TEST(ReviewSessionWordPublication, ARepairedHeadRereadWithoutAProjectionKeepsTheHeadOwed) {
    Fixture fixture;
    auto change = fixture.headFailingEditChange();
    // The repaired head's run is damaged before the labels are reread.
    fixture.hooks().beforeWordChangeReread = [&fixture] {
        ++fixture.rereads;
        const auto head = SessionSpeakerStore::readHead(fixture.folder(), testsupport::testEnv());
        std::ofstream(SessionPaths::run(head->runID, fixture.folder()), std::ios::trunc) << "{";
    };

    // The caller gets the first failure, that of the publication. What went wrong in the repair is
    // kept apart, in the reload problem.
    EXPECT_EQ(fixture.published(std::move(change)),
              "The words were edited, but the speaker head could not be published: " + diskFull)
        << "the publication's own message";

    auto& state = fixture.state();
    EXPECT_TRUE(fixture.op->wordEdit) << "committed";
    // What is owed is still described by the transcript and run the session showed before the
    // edit, since nothing newer was adopted.
    EXPECT_EQ(fixture.session->wordEdits().owedHead(), (ReviewWordEdits::OwedHead{"TR1", "R1", false}));
    EXPECT_EQ(state.reloadProblem,
              "The words were edited, but its speaker labels could not be saved or reread (The new speaker head is "
              "incomplete.); Reload tries again." +
                  readOnly);
    EXPECT_TRUE(state.lastSavedAt);
    EXPECT_EQ(state.snapshot.transcript.id, "TR1");
}

TEST(ReviewSessionWordPublication, ACancelledPublicationRecordsAndRereadsNothing) {
    Fixture fixture;
    auto change = fixture.editChange();
    // Throws in place of the real work, so no words are written. Cancellation is passed on as it
    // is, and unlike a refusal it brings no reread.
    change.work = [](std::stop_token) -> std::optional<Outcome> { throw CancellationError(); };

    EXPECT_EQ(fixture.published(std::move(change)), CancellationError().what());

    EXPECT_FALSE(fixture.op->wordEdit || fixture.op->wordEditResult);
    EXPECT_TRUE(fixture.editQueue().wordMoves().empty());
    EXPECT_FALSE(fixture.state().lastSavedAt);
    EXPECT_EQ(fixture.rereads, 0);
    EXPECT_EQ(fixture.editQueue().savedVersion(), 0);
}

// The change was made against TR1, which the outside edit has replaced. The refusal comes even
// though that edit touched the other segment, because it is the transcript as a whole that must be
// unchanged. The caller sees the same refusal whether or not the reread works; a failed reread
// shows in the log alone.
TEST(ReviewSessionWordPublication, ARefusedPublicationIsRereadAsChangedElsewhereOrLoggedOnceWhenThatFails) {
    const std::string refusal = "The transcript changed outside this window; reload and try again.";
    for (const bool rereadFails : {false, true}) {
        SCOPED_TRACE(rereadFails ? "the reread fails" : "reread");
        Fixture fixture;
        // Another window edits the words first.
        const Date now = testsupport::labelledSessionMade + std::chrono::hours(1);
        ASSERT_TRUE(SessionWordEdit::run({fixture.folder(), {"seg-T2", 0, 1, "cinq"}, "TR1", "R1", now, {.env = testsupport::testEnv()}}));
        if (rereadFails) fixture.failRereads();
        // Starts after the outside edit, so that just the lines logged by the refused publication
        // are counted.
        const LogCapture capture;

        EXPECT_EQ(fixture.published(fixture.editChange()), refusal) << "the refusal itself";

        auto& state = fixture.state();
        EXPECT_FALSE(fixture.op->wordEdit || fixture.op->wordEditResult);
        EXPECT_TRUE(fixture.editQueue().wordMoves().empty());
        EXPECT_FALSE(state.lastSavedAt);
        EXPECT_EQ(fixture.rereads, 1);
        EXPECT_EQ(state.reloadProblem, std::nullopt) << "still editable";
        std::size_t errors = 0;
        for (const LogLine& line : capture.lines()) errors += line.level == LogLevel::error ? 1 : 0;
        if (rereadFails) {
            EXPECT_EQ(errors, 1u);
            const auto lines = capture.messages("review");
            // Compares the start of the line up to the bracket, which leaves the reason for the
            // failure open.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.starts_with(fixture.logPrefix() + "labels not reread after a refused word edit (");
            }));
            EXPECT_EQ(state.snapshot.transcript.id, "TR1") << "the old labels kept";
        } else {
            EXPECT_EQ(errors, 0u);
            EXPECT_NE(state.snapshot.transcript.id, "TR1") << "the outside words adopted";
            EXPECT_EQ(fixture.editQueue().externalVersion(), fixture.editQueue().savedVersion()) << "as changed elsewhere";
        }
    }
}

TEST(ReviewSessionWordPublication, AnUndoSavedInPartWithNothingRestoredStillMovesTheWordsBack) {
    Fixture fixture;
    // One word becomes two, so the edit records a move from the range 1 to 2 to the range 1 to 3.
    // An edit that kept the number of words would not shift the words after it and would show less
    // here.
    const auto edit = fixture.edit("seg-T1", 1, 2, "deux deux");
    ASSERT_TRUE(edit && fixture.settle(edit));
    ASSERT_TRUE(edit->wordEdit);
    // Copied, so that the move can still be compared after the undo has been published.
    const ReviewWordEditUndo undo = *edit->wordEdit;

    auto change = fixture.session->wordEdits().wordUndoChange(undo);
    // Stands for an undo whose words were saved before a later step failed, with no restored
    // result to hand over.
    change.work = [](std::stop_token) -> std::optional<SessionWordEdit::Restored> {
        throw SessionWordEdit::IncompletePublication("The edit was undone, but saving it failed afterwards: " + diskFull,
                                                     std::nullopt, std::nullopt);
    };
    // The error is left aside; what counts is the state of the queue afterwards.
    fixture.published(std::move(change));

    ReviewEditQueue& queue = fixture.editQueue();
    // The edit's own move and then its inverse, from 1 to 3 back to 1 to 2. Without the second, a
    // position seen before the edit would still be shifted by one although the words are back
    // where they were.
    ASSERT_EQ(queue.wordMoves().size(), 2u);
    EXPECT_EQ(queue.wordMoves().back(), undo.move.inverse());
    EXPECT_TRUE(queue.restoredCopies().empty()) << "no copy to record";
}

}  // namespace ReviewSessionWordPublicationTests
}  // namespace auren
