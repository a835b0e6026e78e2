/*
 * Drives a real ReadingController through launch, adding, retrying and quitting, with the Reading
 * list in a scratch home and the making of audio scripted. Work on the main executor advances when
 * the test pumps the loop, so results are read after launch(), settle() or a pumpUntil(). An
 * earlier list has to be seeded before launch(), which loads it. The tests compare the entries in
 * memory with stored(), which reads the file through a new store, and use the watch to count, fail
 * or stall list writes.
 */
#include "AurenAppModel/Reading/ReadingController.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadingControllerHarness.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingControllerTests {

using namespace ReadingControllerHarness;
using State = ReadingEntry::State;

TEST(ReadingController, AddingWaitsForTheLoadAndASecondStartDoesNothing) {
    Controller reading;
    reading.loadGate = std::make_shared<testsupport::TestGate>();
    reading.make();
    reading.controller->start();
    reading.loop.main->runUntilIdle();
    // The load counts itself and then blocks on the gate, so once a waiter is seen it has begun
    // and cannot finish. Without this wait the addition below could be tried before the load was
    // under way.
    reading.loadGate->awaitWaiter();
    LaunchedTask<UUID> early = reading.loop.run(
        reading.controller->add(ReadingSource::selection("Notes"), std::nullopt, 1.0, std::nullopt));
    EXPECT_EQ(testsupport::thrownMessage([&] { early.get(); }),
              "The Reading list is still being read; try again in a moment.");
    // This second start comes while the first load is still held, and launch() below calls start()
    // a third time. The count of one load and one change shows that neither began another.
    reading.controller->start();
    reading.loadGate->open();
    reading.launch();
    EXPECT_EQ(*reading.loads, 1);
    EXPECT_TRUE(reading.controller->listLoaded());
    EXPECT_TRUE(reading.controller->writable());
    EXPECT_EQ(reading.changes, 1);
    EXPECT_EQ(reading.watch->count(), 0u);
}

TEST(ReadingController, TheListIsShownNewestFirstAndSavedOnlyWhenLaunchChangedIt) {
    struct Case {
        const char* name;
        std::vector<ReadingEntry> saved;
        std::vector<std::string> shown;
        std::size_t writes;
    };
    // Launch sorts by time and writes only if the order changed: a, b, c becomes c, b, a with one
    // write, while c, b, a is left alone. Entries of the same instant keep their order in the
    // file, so x, y and z stay in sequence and only "old" moves behind them.
    const std::vector<Case> cases{
        {"oldest first", {entryAt("a", 1), entryAt("b", 2), entryAt("c", 3)}, {"c", "b", "a"}, 1},
        {"already newest first", {entryAt("c", 3), entryAt("b", 2), entryAt("a", 1)}, {"c", "b", "a"}, 0},
        {"same instant", {entryAt("x", 5), entryAt("y", 5), entryAt("old", 1), entryAt("z", 5)},
         {"x", "y", "z", "old"}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Controller reading;
        reading.seed(test.saved);
        reading.launch();
        EXPECT_EQ(titles(reading.controller->entries()), test.shown);
        // launch() has already settled the writes, so the count is final here.
        EXPECT_EQ(reading.watch->count(), test.writes);
        EXPECT_EQ(titles(reading.stored()), test.shown);
        EXPECT_TRUE(reading.controller->queue().isIdle());
    }
}

TEST(ReadingController, UnfinishedReadingsAreResumedWhenKeptAndStoppedOtherwise) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        Controller reading;
        const ReadingEntry waitingLater = entryAt("waiting later", 30, State::queued, kept);
        const ReadingEntry making = entryAt("making", 20, State::rendering, kept);
        const ReadingEntry waitingFirst = entryAt("waiting first", 10, State::queued, kept);
        reading.seed({waitingLater, making, waitingFirst, entryAt("done", 5)});
        reading.launch();
        std::vector<UUID> queued;
        // The running reading is held apart from the pending ones, so the two are joined here,
        // running first, to compare the whole order.
        if (reading.controller->queue().running()) queued.push_back(*reading.controller->queue().running());
        for (const UUID& id : reading.controller->queue().pending()) queued.push_back(id);
        // Launch uses up the resume flag: it is cleared in the file whether or not the readings
        // were taken up again.
        for (const ReadingEntry& stored : reading.stored()) EXPECT_FALSE(stored.resumeOnLaunch) << stored.title;
        if (kept) {
            // The interrupted reading goes first, then the waiting ones from oldest to newest, 10
            // before 30, which is the reverse of how the list shows them.
            EXPECT_EQ(queued, (std::vector<UUID>{making.id, waitingFirst.id, waitingLater.id}));
            EXPECT_EQ(reading.controller->entry(making.id)->state, State::rendering);
            EXPECT_EQ(reading.controller->entry(waitingLater.id)->state, State::queued);
            EXPECT_EQ(reading.controller->runningTitle(), "making");
        } else {
            EXPECT_TRUE(queued.empty());
            for (const ReadingEntry& entry : reading.controller->entries()) {
                if (entry.title == "done") continue;
                EXPECT_EQ(entry.state, State::stopped) << entry.title;
                EXPECT_EQ(entry.message, "Murmel quit while this reading was being made.") << entry.title;
            }
            EXPECT_EQ(reading.controller->runningTitle(), std::nullopt);
        }
    }
}

TEST(ReadingController, AListANewerMurmelSavedIsShownButNeverChanged) {
    Controller reading;
    ReadingEntry waiting = entryAt("waiting", 2, State::queued, true);
    ReadingEntry failed = entryAt("failed", 1, State::failed);
    // Seeded oldest first, so the order checked below comes from sorting in memory; no write
    // follows it. The waiting entry asks to be resumed, yet the queue stays idle.
    reading.seedNewer({failed, waiting});
    reading.launch();
    EXPECT_FALSE(reading.controller->writable());
    EXPECT_EQ(titles(reading.controller->entries()), (std::vector<std::string>{"waiting", "failed"}));
    EXPECT_TRUE(reading.controller->queue().isIdle());
    const std::string readOnly =
        "This reading belongs to a list a newer Murmel saved; it is shown here but not changed.";
    EXPECT_EQ(reading.controller->retry(failed.id), readOnly);
    EXPECT_EQ(reading.controller->retry(waiting.id), readOnly);
    ASSERT_TRUE(reading.controller->notice());
    LaunchedTask<UUID> refused = reading.loop.run(
        reading.controller->add(ReadingSource::selection("Notes"), std::nullopt, 1.0, std::nullopt));
    // The refusal ends with the current notice, so the expected text is built from it.
    EXPECT_EQ(testsupport::thrownMessage([&] { refused.get(); }),
              "New readings are not made while the Reading list cannot be saved: " + *reading.controller->notice());
    // save() gives no answer of its own, so the writes are settled and the watch shows that none
    // reached the store.
    reading.controller->save();
    reading.settle();
    EXPECT_EQ(reading.watch->count(), 0u);
    EXPECT_FALSE(reading.controller->saveNow());
    // saveNow() reports failure for a read-only list, but quitting still succeeds: with nothing
    // that may be written, there is nothing to wait for.
    EXPECT_TRUE(reading.controller->prepareForQuit(false));
    EXPECT_EQ(reading.watch->count(), 0u);
}

TEST(ReadingController, AnAddedReadingIsSavedOnTopAndQueued) {
    Controller reading;
    reading.seed({entryAt("older", 1)});
    reading.launch();
    struct Case {
        double speed;
        double stored;
    };
    // Speeds are held between 0.8 and 1.4: 3.0 is stored as 1.4, 0.5 as 0.8, and 1.0 passes
    // unchanged. The three additions go to the same controller, so each has to land above the one
    // before.
    for (const Case& test : std::vector<Case>{{3.0, 1.4}, {0.5, 0.8}, {1.0, 1.0}}) {
        SCOPED_TRACE(test.speed);
        const UUID id = reading.add("Mail", test.speed);
        EXPECT_EQ(reading.controller->entries().front().id, id);
        // Read without settling first: when the addition has returned its id, the list with it is
        // already on disk.
        const std::vector<ReadingEntry> stored = reading.stored();
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.front().id, id);
        EXPECT_DOUBLE_EQ(stored.front().speed, test.stored);
        EXPECT_EQ(stored.front().title, "Selected in Mail");
        EXPECT_EQ(stored.front().folder, (reading.home.path / "Music/Murmel/Readings").string());
        EXPECT_EQ(stored.front().folderIsDefault, true);
        EXPECT_TRUE(reading.controller->store().hasDocument(id));
        EXPECT_TRUE(reading.controller->queue().contains(id));
    }
    EXPECT_EQ(titles(reading.controller->entries()).back(), "older");
}

TEST(ReadingController, AnAdditionWhoseSaveFailsLeavesTheListAsItWas) {
    Controller reading;
    reading.seed({entryAt("older", 1)});
    reading.launch();
    const int changesBefore = reading.changes;
    // Set after launch(), so that the one failure hits the addition's write and not one made by
    // the load.
    reading.watch->failNext(1, "the folder is read-only.");
    LaunchedTask<UUID> added = reading.loop.run(reading.controller->add(
        ReadingSource::selection("Mail"), std::nullopt, 1.0, ReadableDocument("Mail", {}, {}, {})));
    EXPECT_EQ(testsupport::thrownMessage([&] { added.get(); }),
              "The reading was not added: The Reading list could not be saved: the folder is read-only.");
    // The addition is taken back and the list written again; settling waits for that second write
    // before memory and file are compared.
    reading.settle();
    EXPECT_EQ(titles(reading.controller->entries()), (std::vector<std::string>{"older"}));
    EXPECT_EQ(titles(reading.stored()), (std::vector<std::string>{"older"}));
    EXPECT_TRUE(reading.controller->queue().isIdle());
    EXPECT_GT(reading.changes, changesBefore);
    // Its text went with it; the list's next write succeeded.
    ASSERT_TRUE(std::filesystem::exists(reading.support() + "/ReadingLibrary/Documents"));
    // is_empty() throws on a missing path, hence the check for the folder first.
    EXPECT_TRUE(std::filesystem::is_empty(reading.support() + "/ReadingLibrary/Documents"));
    EXPECT_EQ(reading.controller->notice(), std::nullopt);
}

TEST(ReadingController, RetryQueuesOnlyFailedAndStoppedReadings) {
    Controller reading;
    const ReadingEntry failed = entryAt("failed", 4, State::failed);
    const ReadingEntry stopped = entryAt("stopped", 3, State::stopped);
    const ReadingEntry done = entryAt("done", 2, State::done);
    // A copy keeps the id, so the entry can still be looked up through failed.id after the one
    // with the message is seeded.
    ReadingEntry withMessage = failed;
    withMessage.message = "The voice is gone.";
    reading.seed({withMessage, stopped, done});
    reading.launch();
    const std::size_t writes = reading.watch->count();
    // nullopt means only that there is no refusal to show; a finished or unknown reading gives it
    // too. The unchanged write count and the idle queue are what prove that nothing happened.
    EXPECT_EQ(reading.controller->retry(done.id), std::nullopt);
    EXPECT_EQ(reading.controller->retry(UUID::random()), std::nullopt);
    reading.settle();
    EXPECT_EQ(reading.watch->count(), writes);
    EXPECT_TRUE(reading.controller->queue().isIdle());

    EXPECT_EQ(reading.controller->retry(failed.id), std::nullopt);
    EXPECT_EQ(reading.controller->retry(stopped.id), std::nullopt);
    reading.settle();
    EXPECT_EQ(reading.controller->queue().running(), failed.id);
    EXPECT_EQ(reading.controller->entry(failed.id)->message, std::nullopt);
    EXPECT_EQ(reading.controller->entry(stopped.id)->state, State::queued);
    // The reading is already queued by now, so a second retry must not add it again: one is
    // running and one pending, as before.
    EXPECT_EQ(reading.controller->retry(stopped.id), std::nullopt);
    EXPECT_EQ(reading.controller->queue().pending().size(), 1u);
}

TEST(ReadingController, QuittingKeepsOrStopsWhatIsBeingMade) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep" : "stop");
        Controller reading;
        reading.launch();
        const UUID first = reading.add("First");
        const UUID second = reading.add("Second");
        const UUID third = reading.add("Third");
        // Settled so that the first reading is running and the other two are pending when the quit
        // comes.
        reading.settle();
        ASSERT_EQ(reading.controller->runningTitle(), "Selected in First");
        EXPECT_EQ(reading.controller->entry(first)->state, State::rendering);

        EXPECT_TRUE(reading.controller->prepareForQuit(keep));
        // The file is read straight after prepareForQuit() with no pumping between, so the quit's
        // save must be finished when it returns. Keeping sets the resume flag on all three
        // readings, the running one included; stopping gives them a final state and a message.
        for (const ReadingEntry& stored : reading.stored()) {
            if (keep) {
                EXPECT_TRUE(stored.resumeOnLaunch) << stored.title;
            } else {
                EXPECT_FALSE(stored.resumeOnLaunch) << stored.title;
                EXPECT_EQ(stored.state, State::stopped) << stored.title;
                EXPECT_EQ(stored.message, "Stopped when Murmel quit.") << stored.title;
            }
        }
        EXPECT_TRUE(reading.controller->activity().empty());
        // The running one was asked to stop; its end is the abandoned run's.
        ASSERT_TRUE(reading.loop.pumpUntil([&] { return reading.controller->queue().isIdle(); }));

        // Called once the cancelled run has ended. Kept readings return in their old order, the
        // interrupted one at the front, while stopped ones stay stopped and need a retry.
        reading.controller->quitCancelled();
        reading.settle();
        std::vector<UUID> queued;
        if (reading.controller->queue().running()) queued.push_back(*reading.controller->queue().running());
        for (const UUID& id : reading.controller->queue().pending()) queued.push_back(id);
        if (keep) {
            EXPECT_EQ(queued, (std::vector<UUID>{first, second, third}));
        } else {
            EXPECT_TRUE(queued.empty());
            EXPECT_EQ(reading.controller->entry(second)->message, "Stopped when Murmel quit.");
        }
        // The quit did not happen, so the flags it saved must be gone from the file again.
        for (const ReadingEntry& stored : reading.stored()) EXPECT_FALSE(stored.resumeOnLaunch) << stored.title;
    }
}

TEST(ReadingController, QuitCancelledWithoutAQuitDoesNothing) {
    Controller reading;
    reading.seed({entryAt("waiting", 1, State::stopped)});
    reading.launch();
    const int changes = reading.changes;
    // The sequence counts writes asked for, not finished ones, so a save merely requested by
    // quitCancelled() would show at once without settling.
    const std::int64_t writes = reading.controller->writes().writeSequence();
    reading.controller->quitCancelled();
    EXPECT_EQ(reading.changes, changes);
    EXPECT_EQ(reading.controller->writes().writeSequence(), writes);
}

TEST(ReadingController, AQuitSaveOnAStalledFolderFails) {
    Controller reading;
    reading.launch();
    reading.add("First");
    reading.settle();
    // Makes the wait for the quit's save give up at once instead of after up to 30 seconds. It
    // works together with the stalled write below, which has to be set up before prepareForQuit()
    // starts the save.
    reading.stalledQuitSave = true;
    const std::size_t writes = reading.watch->count();
    const auto gate = reading.watch->stallNext();
    EXPECT_FALSE(reading.controller->prepareForQuit(true));
    EXPECT_EQ(reading.controller->notice(),
              "The Reading list could not be saved: its folder did not answer in time.");
    gate->open();
    // The late write still ends; its result is never applied.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reading.watch->count() == writes + 1; }));
    // Gives the late write's result its chance to arrive on the main executor; the notice must
    // still be the one about the timeout.
    reading.loop.main->runUntilIdle();
    EXPECT_EQ(reading.controller->notice(),
              "The Reading list could not be saved: its folder did not answer in time.");
}

}  // namespace ReadingControllerTests
}  // namespace auren
