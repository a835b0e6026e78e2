/*
 * Drives `ReviewEditQueue` directly, with no executor and no drain loop, so each call's effect can
 * be read back at once. The tests cover its separate pieces of state: the queued and the
 * unreloaded operations, the counters that date rereads and words, the pauses, and the id maps.
 * Each test, or each table case, starts from a fresh queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Queue/ReviewEditQueue.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"

namespace auren {
namespace ReviewEditQueueTests {

using Hold = ReviewMaintenance::Hold;

// Each call makes a separate operation with the same content, so a test that removes one of
// several shows that the queue goes by identity.
std::shared_ptr<ReviewOperation> reload() { return ReviewOperation::make(ReviewOperation::Reload{}, 0, "R1", {}); }

TEST(ReviewEditQueue, OnlyTheFirstStartOfADrainAsksForTheLoopUntilItHasDrained) {
    ReviewEditQueue queue;
    // True tells the caller to start the loop, false that one is already running. Without a call
    // to `drained` the queue would go on answering false and no new loop would start.
    EXPECT_TRUE(queue.startDraining());
    EXPECT_FALSE(queue.startDraining()) << "already draining";
    EXPECT_TRUE(queue.draining());
    queue.drained();
    EXPECT_FALSE(queue.draining());
    EXPECT_TRUE(queue.startDraining()) << "a drained queue starts again";
}

TEST(ReviewEditQueue, RemovingAnOperationKeepsTheOthersInOrderAndTakingTheUnreadLeavesNone) {
    ReviewEditQueue queue;
    const auto first = reload(), second = reload(), third = reload();
    for (const auto& operation : {first, second, third}) queue.enqueue(operation);
    queue.remove(second);
    EXPECT_EQ(queue.operations(), (ReviewEditQueue::Operations{first, third}));
    queue.remove(second);
    EXPECT_EQ(queue.operations().size(), 2U) << "one not queued changes nothing";

    // Unreloaded operations form a list of their own, in the order they were marked; taking them
    // returns that list and empties it.
    queue.markUnreloaded(first);
    queue.markUnreloaded(third);
    EXPECT_EQ(queue.takeUnreloaded(), (ReviewEditQueue::Operations{first, third}));
    EXPECT_TRUE(queue.unreloaded().empty());
}

TEST(ReviewEditQueue, OutsideLabelsAreDatedByTheRereadsAdoptedSoFar) {
    ReviewEditQueue queue;
    queue.adoptReread();
    queue.adoptReread();
    // Two rereads have been adopted, but no outside labels yet, so their version is still 0.
    // Adopting them next copies the current count, 2, and the third reread raises only the saved
    // version, to 3.
    EXPECT_EQ(queue.externalVersion(), 0);
    queue.adoptOutsideLabels();
    queue.adoptReread();
    EXPECT_EQ(queue.savedVersion(), 3);
    EXPECT_EQ(queue.externalVersion(), 2);
}

TEST(ReviewEditQueue, ReadWordsCountTheMovesSavedAndOnlyAnotherRevisionStartsAnEpoch) {
    struct Case {
        const char* name;
        std::vector<std::string> own;
        std::string read;
        std::int64_t epoch;
    };
    // With no own revision noted, even the first one read counts as another's and starts epoch 1.
    const std::vector<Case> cases{
        {"a revision of its own", {"TR2"}, "TR2", 0},
        {"another revision", {"TR2"}, "TR3", 1},
        {"none published yet", {}, "TR1", 1},
    };
    for (const Case& c : cases) {
        ReviewEditQueue queue;
        for (const auto& id : c.own) queue.noteOwnTranscript(id);
        // Both moves are noted before the words are read, so the read covers 2 of them whether or
        // not it starts an epoch.
        queue.noteWordMove({"seg-1", {0, 1}, {0, 2}});
        queue.noteWordMove({"seg-2", {1, 2}, {1, 1}});
        queue.adoptWords(c.read);
        EXPECT_EQ(queue.movesRead(), 2) << c.name;
        EXPECT_EQ(queue.wordsEpoch(), c.epoch) << c.name;
    }
}

TEST(ReviewEditQueue, EndingAHoldRemovesOnlyItsPausesInOrder) {
    ReviewEditQueue queue;
    const Hold cleanUp(ReviewMaintenance::Command::cleanUp);
    const Hold deleteAudio(ReviewMaintenance::Command::deleteAudio);
    EXPECT_FALSE(queue.holds(cleanUp));
    // Two pauses share the clean-up hold with another between them, so ending that hold has to
    // remove both and leave the middle one.
    queue.addPause({cleanUp, "Cleaning up."});
    queue.addPause({deleteAudio, "Deleting the audio."});
    queue.addPause({cleanUp, "Cleaning up again."});
    EXPECT_TRUE(queue.holds(deleteAudio));

    queue.endPauses(cleanUp);
    EXPECT_FALSE(queue.holds(cleanUp));
    EXPECT_EQ(queue.pauses(), (std::vector<ReviewPause>{{deleteAudio, "Deleting the audio."}}));
    queue.endPauses(cleanUp);
    EXPECT_EQ(queue.pauses().size(), 1U) << "a hold not in force changes nothing";
}

TEST(ReviewEditQueue, LaterIdsAndRunsReplaceEarlierOnesOfTheSameKey) {
    ReviewEditQueue queue;
    queue.mapEditID("opt-1", "E1");
    queue.mapEditID("opt-1", "E2");
    queue.noteTurnKeepingRun("R2", "R1");
    // The second run noted for R2 wins: R0 replaces R1 and the map keeps one entry for the key.
    queue.noteTurnKeepingRun("R2", "R0");
    queue.noteRestoredCopy("TR1", "TR2");
    EXPECT_EQ(queue.editIDMap(), (ReviewEditQueue::IDMap{{"opt-1", "E2"}}));
    EXPECT_EQ(queue.turnKeepingRuns(), (ReviewEditQueue::IDMap{{"R2", "R0"}}));
    EXPECT_EQ(queue.restoredCopies(), (ReviewEditQueue::IDMap{{"TR1", "TR2"}}));
    queue.clearEditIDs();
    EXPECT_TRUE(queue.editIDMap().empty());
    EXPECT_FALSE(queue.turnKeepingRuns().empty()) << "the runs stay";
}

}  // namespace ReviewEditQueueTests
}  // namespace auren
