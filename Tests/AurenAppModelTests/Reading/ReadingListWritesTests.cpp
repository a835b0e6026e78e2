/*
 * Drives the queue that saves the Reading list, over a state owned by the test and a write step
 * that can be failed or stalled. A save that is let through takes a sequence number, is written
 * off the main executor and has its result applied when the test pumps, so settling means that the
 * applied number has caught up. A failed result sets the notice, and a later success clears it.
 * Other tests hold the writes back, or call saveNow(), which blocks its caller until the write
 * ends or a time limit passes.
 */
#include "AurenAppModel/Reading/ReadingListWrites.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "ReadingListHarness.hpp"

namespace auren {
namespace ReadingListWritesTests {

using namespace ReadingListHarness;
using WriteResult = ReadingListWrites::WriteResult;

// The writes over a list of the test's own, the write step watched.
struct Writes {
    MainLoop loop;
    std::shared_ptr<ReadingListState> state = std::make_shared<ReadingListState>();
    // Shared with the write step, so a write that ends late still has its watch.
    std::shared_ptr<WriteWatch> watch = std::make_shared<WriteWatch>();
    int changes = 0;
    std::optional<std::chrono::seconds> waitedFor;
    // False plays a folder that does not answer.
    bool answers = true;
    std::shared_ptr<ReadingListWrites> writes;

    Writes() {
        state->writable = true;
        state->listLoaded = true;
        writes = ReadingListWrites::make(ReadingListWrites::Request{
            .main = loop.main,
            .state = state,
            .saveList = [watch = watch](const std::vector<ReadingEntry>& entries,
                                        bool) { watch->run(entries, {}); },
            .awaitSave =
                [this](std::counting_semaphore<>& done, std::chrono::seconds limit) {
                    // Records the limit asked for, so a test can check it without spending that
                    // time.
                    waitedFor = limit;
                    // While `answers` is set, the wait may last 30 s whatever the limit, which
                    // keeps slow machines from failing. Otherwise it returns at once, with false
                    // if the write has not ended.
                    return answers ? done.try_acquire_for(std::chrono::seconds(30)) : done.try_acquire();
                },
            .changed = [this] { changes += 1; },
        });
    }
    // Pumps until every queued write was applied.
    void settle() {
        ASSERT_TRUE(loop.pumpUntil([&] { return writes->appliedSequence() == writes->writeSequence(); }));
    }
    // Makes new entries with new ids on every call, so "a" in one list is not the same reading as
    // "a" in the next.
    void list(std::vector<std::string> names) {
        state->all.clear();
        for (std::size_t index = 0; index < names.size(); ++index)
            state->all.push_back(entryAt(names[index], static_cast<std::int64_t>(index)));
    }
};

TEST(ReadingListWrites, WritesRunInOrderAndTheNoticeFollowsTheNewestResult) {
    Writes writes;
    writes.list({"a"});
    writes.writes->save();
    writes.list({"a", "b"});
    writes.writes->save();
    writes.list({"a", "b", "c"});
    writes.writes->save();
    // The numbers are given out by save() itself, before any result has been applied.
    EXPECT_EQ(writes.writes->writeSequence(), 3);
    writes.settle();
    ASSERT_EQ(writes.watch->count(), 3u);
    // The sizes 1, 2 and 3 show that each write carries the list as it was at its save(), not as
    // it is when the write runs.
    EXPECT_EQ(writes.watch->written[0].size(), 1u);
    EXPECT_EQ(writes.watch->written[1].size(), 2u);
    EXPECT_EQ(writes.watch->written[2].size(), 3u);
    EXPECT_EQ(writes.writes->appliedSequence(), 3);
    EXPECT_EQ(writes.state->notice, std::nullopt);
    // A success that has no notice to clear changes nothing, so nobody is told.
    EXPECT_EQ(writes.changes, 0);

    // A failure shows until a later write succeeds; both changes are told.
    writes.watch->failNext(1);
    writes.writes->save();
    writes.settle();
    EXPECT_EQ(writes.state->notice, "The Reading list could not be saved: the disk is full.");
    EXPECT_TRUE(writes.writes->lastSaveFailed());
    EXPECT_EQ(writes.changes, 1);
    writes.writes->save();
    writes.settle();
    EXPECT_EQ(writes.state->notice, std::nullopt);
    EXPECT_FALSE(writes.writes->lastSaveFailed());
    EXPECT_EQ(writes.changes, 2);
}

TEST(ReadingListWrites, ANoticeOfAnotherKindOutlivesTheNextSuccess) {
    Writes writes;
    writes.watch->failNext(1);
    writes.writes->save();
    writes.settle();
    ASSERT_TRUE(writes.writes->lastSaveFailed());
    // Takes the place of the save failure's text. The next success resets the failure flag but
    // must leave this notice, which is not about saving.
    writes.state->notice = "“Old news” was not deleted: it is in use.";
    writes.writes->save();
    writes.settle();
    EXPECT_FALSE(writes.writes->lastSaveFailed());
    EXPECT_EQ(writes.state->notice, "“Old news” was not deleted: it is in use.");
}

TEST(ReadingListWrites, AListThatMayNotBeWrittenIsNeverWritten) {
    Writes writes;
    writes.state->writable = false;
    writes.list({"a"});
    writes.writes->save();
    LaunchedTask<bool> saved = writes.loop.run(writes.writes->saved(false, false));
    EXPECT_FALSE(saved.get());
    EXPECT_FALSE(writes.writes->saveNow());
    writes.settle();
    EXPECT_EQ(writes.watch->count(), 0u);
    // Refused saves can take numbers too: the three calls leave the sequence at 2, and settling
    // still ends because those numbers count as applied.
    EXPECT_EQ(writes.writes->writeSequence(), 2);
}

TEST(ReadingListWrites, SavesDuringAHoldBecomeOneWriteAfterIt) {
    Writes writes;
    writes.loop.run(writes.writes->hold());
    ASSERT_EQ(writes.writes->holdingWrites(), 1);
    writes.writes->save();
    writes.writes->save();
    LaunchedTask<bool> waiting = launch(std::shared_ptr<Executor>(writes.loop.main), writes.writes->saved(false, false));
    writes.loop.main->runUntilIdle();
    // A held save gets no number yet; it is just remembered.
    EXPECT_EQ(writes.writes->writeSequence(), 0);
    EXPECT_TRUE(writes.writes->heldSave());
    EXPECT_FALSE(waiting.isFinished());

    // The holder's own write does not wait for its hold.
    LaunchedTask<bool> own = writes.loop.run(writes.writes->saved(true, true));
    EXPECT_TRUE(own.get());
    EXPECT_EQ(writes.watch->count(), 1u);

    writes.writes->releaseWrites();
    // The folded save, then the waiter's own.
    ASSERT_TRUE(writes.loop.pumpUntil([&] { return waiting.isFinished(); }));
    EXPECT_TRUE(waiting.get());
    writes.settle();
    // The holder's own write, one for the two folded save() calls, and one for the waiter.
    EXPECT_EQ(writes.watch->count(), 3u);
    EXPECT_EQ(writes.writes->writeSequence(), 3);
    EXPECT_FALSE(writes.writes->heldSave());
}

TEST(ReadingListWrites, SaveNowWaitsBehindAQueuedWriteAndTheOlderResultIsDropped) {
    Writes writes;
    writes.list({"a"});
    const auto gate = writes.watch->stallNext();
    // The write step passes the gate before it looks at the failures, so the stall and the failure
    // both hit the first write and the second one runs freely.
    writes.watch->failNext(1);
    writes.writes->save();
    // saveNow() blocks the test's thread, so another thread has to open the gate. It waits for the
    // first write to arrive there, which keeps that write in front.
    std::thread opener([gate] {
        gate->awaitWaiter();
        gate->open();
    });
    writes.list({"a", "b"});
    // The queued write fails, then this one succeeds; the main executor has
    // not applied the older result yet.
    EXPECT_TRUE(writes.writes->saveNow());
    opener.join();
    EXPECT_EQ(writes.waitedFor, ReadingListWrites::quitSaveLimit);
    // saveNow() applied its own result as number 2, while the result of number 1 still waits on
    // the main executor.
    EXPECT_EQ(writes.writes->appliedSequence(), 2);
    EXPECT_EQ(writes.state->notice, std::nullopt);
    // Delivers the failed result of number 1. Being older than 2 it is dropped; otherwise it would
    // put up a notice about a list that has been saved since.
    writes.loop.main->runUntilIdle();
    EXPECT_EQ(writes.writes->appliedSequence(), 2);
    EXPECT_EQ(writes.state->notice, std::nullopt);
    EXPECT_FALSE(writes.writes->lastSaveFailed());
    EXPECT_EQ(titles(writes.watch->last()), (std::vector<std::string>{"a", "b"}));
}

TEST(ReadingListWrites, SaveNowOnAStalledFolderGivesUpAfterItsLimit) {
    Writes writes;
    writes.answers = false;
    const auto gate = writes.watch->stallNext();
    EXPECT_FALSE(writes.writes->saveNow());
    EXPECT_EQ(writes.waitedFor, std::chrono::seconds(10));
    EXPECT_EQ(writes.state->notice, "The Reading list could not be saved: its folder did not answer in time.");
    EXPECT_TRUE(writes.writes->lastSaveFailed());
    EXPECT_EQ(writes.changes, 1);
    gate->open();
    // The late write is not applied; the next one replaces it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return writes.watch->count() == 1; }));
    writes.writes->save();
    writes.settle();
    EXPECT_EQ(writes.state->notice, std::nullopt);
}

TEST(ReadingListWrites, SaveNowLeavesOutReadingsWhoseAdditionIsUnanswered) {
    Writes writes;
    writes.list({"added", "kept"});
    // Marks the first reading as an addition not yet answered. It stays in the state and is left
    // out of the list that is written.
    writes.state->pendingAdditions.insert(writes.state->all[0].id);
    EXPECT_TRUE(writes.writes->saveNow());
    EXPECT_EQ(titles(writes.watch->last()), (std::vector<std::string>{"kept"}));
}

}  // namespace ReadingListWritesTests
}  // namespace auren
