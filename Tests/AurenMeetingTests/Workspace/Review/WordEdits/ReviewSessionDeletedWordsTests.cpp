/*
 * Checks how a review lists the stretches of words deleted in it and how it restores one. Call
 * sets up three turns on two tracks and places three deleted segments straight into the open
 * session's state, together with the run's record of which turn each belongs to. deletedWords()
 * lists from these what can be restored, for the whole review or for one turn. Restoring turns a
 * segment id into a queued word edit, or refuses with an error before anything is queued.
 */
#include <gtest/gtest.h>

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
namespace ReviewSessionDeletedWordsTests {

using Operation = ReviewSession::Operation;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

// On the microphone nothing is said between 3 and 11, while T2 on the system track fills 3 to 6. A
// stretch in that gap therefore shows whether the track is respected.
std::vector<SpokenTurn> callTurns() {
    return {{.id = "T1", .track = "mic", .start = 0, .end = 3, .speakerID = "S1", .words = "one two three"},
            {.id = "T2", .track = "system", .start = 3, .end = 6, .speakerID = "S2", .words = "four five six"},
            {.id = "T3", .track = "mic", .start = 11, .end = 14, .speakerID = "S1", .words = "seven eight nine"}};
}

// A segment whose words the user deleted in the review.
TranscriptSegment deletedSegment(std::string id, double start, double end, std::string words) {
    TranscriptSegment segment;
    segment.id = std::move(id);
    segment.start = start;
    segment.end = end;
    segment.track = "mic";
    // The deleted words are kept in `removed` alone; the segment's own text is left unset.
    TranscriptRemovedWords removed;
    removed.text = std::move(words);
    segment.removed = std::move(removed);
    return segment;
}

// The call with three deleted stretches: one at 12.0 given back to T3, one
// at 3.5 (beside T1 on the microphone, inside T2 of the call's audio) given
// back to T1, one whose turn the run no longer has; the run lists them in
// that order.
struct Call {
    // Members are initialised in the order they are declared, so `review` has to stand before
    // `session`, which points at what its open() returns.
    SpokenReview review{callTurns()};
    ReviewSession* session = &review.open();

    Call() {
        auto& state = session->state();
        // Added after open(), so these segments exist only in the session's state.
        for (const auto& segment : {deletedSegment("del-B", 12.0, 12.5, "later words"),
                                    deletedSegment("del-A", 3.5, 4.5, "early words"),
                                    deletedSegment("del-C", 20, 21, "lost words")}) {
            state.segments.insert_or_assign(segment.id, segment);
        }
        // T9 is not among the turns, which leaves del-C without a place to go back to. B stands
        // before A here although it starts later, so the listing has to sort.
        state.snapshot.run->removedSegments = std::vector<RemovedSegmentTurns>{
            {"del-B", {"T3"}, std::nullopt}, {"del-A", {"T1"}, std::nullopt}, {"del-C", {"T9"}, std::nullopt}};
    }
};

// Keeps the order of the list, so that tests can check the sorting by ids alone.
std::vector<std::string> idsOf(const std::vector<ReviewDeletedWords>& words) {
    std::vector<std::string> ids;
    for (const auto& stretch : words) ids.push_back(stretch.segmentID);
    return ids;
}

TEST(ReviewSessionDeletedWords, ListsWhatCanBeRestoredByStartAndOnlyWhileWordsCanBeEdited) {
    Call call;
    const auto listed = call.session->wordEdits().deletedWords();
    // del-A starts at 3.5 and so comes before del-B at 12.0. del-C is left out because it could
    // not be restored.
    ASSERT_EQ(idsOf(listed), (std::vector<std::string>{"del-A", "del-B"}));
    EXPECT_EQ(listed[0], ReviewDeletedWords("del-A", "early words", 3.5, 4.5, "mic"));

    call.session->state().snapshot.transcriptChanged = true;
    EXPECT_TRUE(call.session->wordEdits().deletedWords().empty()) << "while words cannot be edited";
    // Put back before the queue is closed, so that the second check rests on the closed queue
    // alone.
    call.session->state().snapshot.transcriptChanged = false;
    call.session->editQueue().close();
    EXPECT_TRUE(call.session->wordEdits().deletedWords().empty()) << "while read-only";
}

TEST(ReviewSessionDeletedWords, EachStretchGoesToTheNearestTurnOfItsTrack) {
    Call call;
    // The stretch at 3.5 begins half a second after T1 ends and far before T3 starts at 11, so T1
    // is the nearest microphone turn.
    EXPECT_EQ(idsOf(call.session->wordEdits().deletedWords("T1")), std::vector<std::string>{"del-A"})
        << "a microphone stretch beside T1, though T2 of the call overlaps it";
    EXPECT_TRUE(call.session->wordEdits().deletedWords("T2").empty());
    EXPECT_EQ(idsOf(call.session->wordEdits().deletedWords("T3")), std::vector<std::string>{"del-B"});
    EXPECT_TRUE(call.session->wordEdits().deletedWords("T7").empty()) << "a turn not shown";
}

TEST(ReviewSessionDeletedWords, RestoringQueuesOneWordEditOrRefuses) {
    Call call;
    ReviewSession& session = *call.session;
    // The restore is launched as a task and finishes only when the main loop runs, hence the pump
    // before the result is read.
    const auto restoring = launch(call.review.main, session.wordEdits().restoreDeletedWords("del-A"));
    call.review.main->runUntilIdle();
    ASSERT_TRUE(restoring.isFinished());
    // get() passes on an error of the task, so this shows that the restore succeeded and did not
    // merely end.
    EXPECT_FALSE(errorOf([&] { restoring.get(); }));
    ASSERT_EQ(call.review.engine->ran.size(), 1u);
    const auto& edit = std::get<Operation::EditWords>(call.review.engine->ran[0]->kind);
    // The range is empty and so is the text, since the segment has no words of its own at this
    // point. The flag restoresRemoved is what makes this a restore.
    EXPECT_EQ(edit.request, (TranscriptWordEdit::Request{.segmentID = "del-A", .first = 0, .end = 0, .text = "",
                                                         .verbatim = false, .restoresRemoved = true}));
    EXPECT_EQ(edit.segment.id, "del-A");

    struct Case {
        std::string segmentID;
        std::string refusal;
    };
    // The first id is not one of the deleted segments and the second is not in the state, and both
    // get the same answer. del-C is still deleted, but its turn is gone from the run, so its
    // refusal gives that reason.
    const Case cases[] = {
        {"seg-T1", "Those words are no longer deleted; reload and try again."},
        {"del-X", "Those words are no longer deleted; reload and try again."},
        {"del-C",
         "The speakers were labelled again after these words were deleted, so no speaker turn is known to hold "
         "them; they stay deleted."},
    };
    for (const Case& c : cases) {
        // This call refuses at once by throwing, with no task to wait for.
        const auto refused = errorOf([&] { session.wordEdits().queueRestoreDeletedWords(c.segmentID); });
        ASSERT_TRUE(refused) << c.segmentID;
        EXPECT_EQ(refused->kind(), AurenError::Kind::invalidInput);
        EXPECT_EQ(std::string(refused->what()), c.refusal);
    }
    // The restore above has already run and left the queue, so an empty queue shows that none of
    // the refusals added anything.
    EXPECT_TRUE(session.editQueue().operations().empty());
}

}  // namespace ReviewSessionDeletedWordsTests
}  // namespace auren
