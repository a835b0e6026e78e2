/*
 * Runs deletions of readings through a real controller in a scratch home and compares four things:
 * the outcome answered, the files in the Trash, the lists passed to the write watch, and the list
 * stored at the end. Where a test needs existing readings, it seeds them before launching, and it
 * settles before it reads the stored list. Work on the main executor advances when the test pumps
 * it, so a second delete, an addition or a stalled write can be placed at a chosen moment of a
 * running deletion.
 */
#include "AurenAppModel/Reading/ReadingDeletions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "ReadingControllerHarness.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingDeletionTests {

using namespace ReadingControllerHarness;
using Outcome = ReadingDeletions::DeleteOutcome;
using State = ReadingEntry::State;

// A finished reading titled `title` whose audio book lies in the default
// folder, with the digest it was made with.
ReadingEntry finished(Controller& reading, const std::string& title, std::int64_t seconds) {
    const std::filesystem::path folder = reading.home.path / "Music/Murmel/Readings";
    std::filesystem::create_directories(folder);
    const std::string content = "audio of " + title;
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // its identity is read below.
    std::ofstream(folder / (title + ".m4a")) << content;
    ReadingEntry entry = entryAt(title, seconds, State::done);
    entry.output = (folder / (title + ".m4a")).string();
    // Taken from the string rather than the file; both hold the same bytes, so the digest fits
    // what lies on disk.
    entry.outputSHA256 = SHA256::hex(content);
    // Has to come after the write, because a file that does not exist has no identity to record.
    entry.outputIdentity = ReadingLibrary::FileVersion::of(*entry.output)->identity;
    return entry;
}

// Builds the path without looking at the disk, so it serves checks for presence and for absence
// alike.
std::filesystem::path trashed(Controller& reading, const std::string& name) {
    return reading.home.path / "data/Trash/files" / name;
}

// Stream buffer iterators keep white space and line ends, which the search for a whole line needs.
// A file that cannot be opened gives an empty string, so the search then fails instead of the
// read.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReadingDeletion, AFinishedReadingGoesToTheTrashAndOutOfTheList) {
    Controller reading;
    const ReadingEntry gone = finished(reading, "Notes", 2);
    reading.seed({gone, entryAt("kept", 1)});
    reading.launch();
    // Counted after the launch, so writes made while launching stay out of the sum. With n writes
    // so far, the mark is at index n and the removal at n + 1.
    const std::size_t writes = reading.watch->count();
    LaunchedTask<Outcome> deleted = reading.loop.run(reading.controller->remove(gone.id));
    EXPECT_EQ(deleted.get(), Outcome::done());
    reading.settle();
    EXPECT_FALSE(std::filesystem::exists(*gone.output));
    EXPECT_TRUE(std::filesystem::exists(trashed(reading, "Notes.m4a")));
    const std::string info = readText(reading.home.path / "data/Trash/info/Notes.m4a.trashinfo");
    // The line end in the searched text makes the whole path match; a longer path that merely
    // starts the same way would not pass.
    EXPECT_NE(info.find("Path=" + *gone.output + "\n"), std::string::npos) << info;
    // Once with the mark, once without the entry.
    ASSERT_EQ(reading.watch->count(), writes + 2);
    // The first write still lists the reading, now marked. If the process ended after it, the mark
    // on disk would let the next launch finish the deletion, as AMarkACrashLeftIsFinishedAtLaunch
    // shows.
    EXPECT_EQ(reading.watch->written[writes].front().deletePending, true);
    EXPECT_EQ(titles(reading.watch->last()), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(titles(reading.stored()), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(reading.controller->entry(gone.id), std::nullopt);
}

TEST(ReadingDeletion, AReadingWaitingOrBeingMadeIsDeletedWhenItsMakingStops) {
    Controller reading;
    reading.launch();
    const UUID making = reading.add("Making");
    const UUID waiting = reading.add("Waiting");
    // The two halves below depend on this: the reading added first is being made, the second one
    // waits behind it.
    ASSERT_EQ(reading.controller->queue().running(), making);

    // Waiting: out of the queue and the list at once.
    LaunchedTask<Outcome> queued = reading.loop.run(reading.controller->remove(waiting));
    EXPECT_EQ(queued.get(), Outcome::done());
    EXPECT_TRUE(reading.controller->queue().pending().empty());
    EXPECT_EQ(reading.controller->entry(waiting), std::nullopt);

    // Being made: answered at once, removed after the making ended.
    LaunchedTask<Outcome> running = launch(std::shared_ptr<Executor>(reading.loop.main),
                                           reading.controller->remove(making));
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return running.isFinished(); }));
    EXPECT_EQ(running.get(), Outcome::done());
    // The outcome above says no more than that the deletion was accepted. The entry goes later, so
    // the loop is pumped until the lookup finds nothing.
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return !reading.controller->entry(making); }));
    EXPECT_TRUE(reading.controller->queue().isIdle());
    reading.settle();
    EXPECT_TRUE(reading.stored().empty());
    // Removal reaches past the list: the store keeps no document under this id either.
    EXPECT_FALSE(reading.controller->store().hasDocument(making));
}

// Both tasks are started before the loop is pumped to an end, so the second deletion meets the
// first one unfinished. It has to answer done() as well, without moving or writing anything of its
// own.
TEST(ReadingDeletion, TwoQuickDeletesDeleteOnce) {
    Controller reading;
    const ReadingEntry gone = finished(reading, "Twice", 1);
    reading.seed({gone});
    reading.launch();
    const std::size_t writes = reading.watch->count();
    LaunchedTask<Outcome> first = launch(std::shared_ptr<Executor>(reading.loop.main), reading.controller->remove(gone.id));
    LaunchedTask<Outcome> second =
        launch(std::shared_ptr<Executor>(reading.loop.main), reading.controller->remove(gone.id));
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(first.get(), Outcome::done());
    EXPECT_EQ(second.get(), Outcome::done());
    reading.settle();
    // One mark and one removal for the two calls together; separate deletions would have made four
    // writes.
    EXPECT_EQ(reading.watch->count(), writes + 2);
    EXPECT_TRUE(std::filesystem::exists(trashed(reading, "Twice.m4a")));
    EXPECT_FALSE(std::filesystem::exists(trashed(reading, "Twice.2.m4a")));
}

TEST(ReadingDeletion, WhatCannotBeDeletedStaysWithItsReason) {
    // Exactly one flag is set in every row. The branches below rely on that, since their last else
    // stands for the failed move.
    struct Case {
        const char* name;
        bool newer;
        bool failSave;
        bool failTrash;
    };
    for (const Case& test : std::vector<Case>{{"list of a newer Murmel", true, false, false},
                                              {"mark not saved", false, true, false},
                                              {"file not moved", false, false, true}}) {
        SCOPED_TRACE(test.name);
        Controller reading;
        if (test.failTrash) {
            // The failure comes from the move, not from the list, so the list can still be written
            // and the mark taken back.
            reading.trash = [](const std::string&, const std::string&) {
                throw std::runtime_error("The Trash is full.");
            };
        }
        const ReadingEntry kept = finished(reading, "Kept", 1);
        if (test.newer) {
            reading.seedNewer({kept});
        } else {
            reading.seed({kept});
        }
        reading.launch();
        // Set after the launch, so that no write made while launching uses up the single failure.
        // The next write is the one that saves the mark.
        if (test.failSave) reading.watch->failNext(1);
        LaunchedTask<Outcome> deleted = reading.loop.run(reading.controller->remove(kept.id));
        const Outcome outcome = deleted.get();
        reading.settle();
        // An ASSERT rather than an EXPECT, because the text is dereferenced further down.
        ASSERT_EQ(outcome.kind, Outcome::Kind::failed);
        if (test.newer) {
            EXPECT_EQ(outcome.text,
                      "This reading belongs to a list a newer Murmel saved; it is shown here but not changed.");
        } else if (test.failSave) {
            EXPECT_EQ(outcome.text, "\u201CKept\u201D was not deleted: The Reading list could not be saved: the disk "
                                    "is full.");
        } else {
            EXPECT_NE(outcome.text->find("Try Delete again."), std::string::npos) << *outcome.text;
        }
        EXPECT_TRUE(std::filesystem::exists(*kept.output));
        const std::optional<ReadingEntry> after = reading.controller->entry(kept.id);
        ASSERT_TRUE(after);
        // A mark left behind would make the next launch finish a deletion the user was told had
        // failed. The field must be empty again, not false.
        EXPECT_EQ(after->deletePending, std::nullopt);
        EXPECT_EQ(reading.controller->entries().size(), 1u);
        // After a failed move the entry itself carries the reason, so it stays readable on the
        // reading and not just in the answer.
        if (test.failTrash) EXPECT_EQ(after->message, outcome.text);
    }
}

TEST(ReadingDeletion, AMarkACrashLeftIsFinishedAtLaunch) {
    Controller reading;
    ReadingEntry marked = finished(reading, "Marked", 2);
    // Seeds the list as it stands between the two writes of a deletion: marked, with the file
    // still in its folder.
    marked.deletePending = true;
    const auto gate = std::make_shared<testsupport::TestGate>();
    // The gate keeps the move from happening until the test has looked at the loaded list. The
    // name in the Trash is taken from the second path, and the home path is copied so that the
    // step does not depend on the controller harness.
    reading.trash = [gate, home = reading.home.path](const std::string& file, const std::string& original) {
        gate->wait();
        std::filesystem::create_directories(home / "data/Trash/files");
        std::filesystem::rename(file, home / "data/Trash/files" / std::filesystem::path(original).filename());
    };
    reading.seed({marked, entryAt("kept", 1)});
    // Built and started by hand, pumping just until the list is loaded, because the move is still
    // held at the gate then.
    reading.make();
    reading.controller->start();
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return reading.controller->listLoaded(); }));
    // A marked reading is hidden from entries() at once, while entry() still finds it by its id
    // until the file has been moved and the removal is done.
    EXPECT_EQ(titles(reading.controller->entries()), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(reading.controller->entry(marked.id));
    gate->open();
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return !reading.controller->entry(marked.id); }));
    reading.settle();
    EXPECT_TRUE(std::filesystem::exists(trashed(reading, "Marked.m4a")));
    EXPECT_EQ(titles(reading.stored()), (std::vector<std::string>{"kept"}));
    // Finishing an old mark is silent: it leaves no notice for the user.
    EXPECT_EQ(reading.controller->notice(), std::nullopt);
}

TEST(ReadingDeletion, AddingAndDeletingWaitForEachOthersHold) {
    Controller reading;
    const ReadingEntry gone = finished(reading, "Gone", 1);
    reading.seed({gone});
    reading.launch();
    const std::size_t writes = reading.watch->count();
    // Requested after the launch, so the write that stalls is the one that saves the deletion's
    // mark.
    const auto gate = reading.watch->stallNext();
    LaunchedTask<Outcome> deleting =
        launch(std::shared_ptr<Executor>(reading.loop.main), reading.controller->remove(gone.id));
    reading.loop.main->runUntilIdle();
    // Pumping merely queues the write. Waiting here until it stands at the gate makes sure the
    // addition below starts while the mark is being saved.
    gate->awaitWaiter();
    LaunchedTask<UUID> adding =
        launch(std::shared_ptr<Executor>(reading.loop.main),
               reading.controller->add(ReadingSource::selection("Mail"), std::nullopt, 1.0, std::nullopt));
    reading.loop.main->runUntilIdle();
    EXPECT_FALSE(adding.isFinished());
    // Neither reading shows: the marked one is already hidden, and the new one is not listed while
    // its addition waits.
    EXPECT_EQ(reading.controller->entries().size(), 0u);
    // A second delete waits for the hold too, then finds the mark.
    LaunchedTask<Outcome> again =
        launch(std::shared_ptr<Executor>(reading.loop.main), reading.controller->remove(gone.id));
    reading.loop.main->runUntilIdle();
    EXPECT_FALSE(again.isFinished());
    gate->open();
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return deleting.isFinished() && adding.isFinished() && again.isFinished(); }));
    EXPECT_EQ(deleting.get(), Outcome::done());
    EXPECT_EQ(again.get(), Outcome::done());
    const UUID added = adding.get();
    reading.settle();
    // The mark, the addition (after the hold), the removal.
    ASSERT_GE(reading.watch->count(), writes + 3);
    // The addition was asked for while this write was stalled, yet the list written holds the old
    // reading alone.
    EXPECT_EQ(reading.watch->written[writes].size(), 1u);
    EXPECT_EQ(reading.watch->written[writes].front().id, gone.id);
    // The new reading stands at the front of the list.
    EXPECT_EQ(reading.watch->written[writes + 1].front().id, added);
    // No title was given, so the reading is named after its source: a selection in "Mail" becomes
    // "Selected in Mail".
    EXPECT_EQ(titles(reading.stored()), (std::vector<std::string>{"Selected in Mail"}));
}

}  // namespace ReadingDeletionTests
}  // namespace auren
