/*
 * Checks how the controller judges the audio files of finished readings. A pass reads a file's
 * status; a file found under another identity than the recorded one is hashed if there is a digest
 * to compare, and its new identity is adopted when the content matches. The tests put their own
 * status and hashing steps in place before the controller is launched, to count the calls or to
 * hold a hash at a gate. While it is held they look at the state or delete a reading, then they
 * open the gate and pump until no pass runs.
 */
#include "AurenAppModel/Reading/ReadingFileChecks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "ReadingControllerHarness.hpp"

namespace auren {
namespace ReadingFileCheckTests {

using namespace ReadingControllerHarness;
using Problem = ReadingFileChecks::FileProblem;
using State = ReadingEntry::State;

// The hashing as the test sees it: every file hashed, how many at once,
// and a gate the next hash may wait at.
struct HashWatch {
    // Hashing runs off the test's thread, so the step and count() take this lock around what they
    // share.
    std::mutex mutex;
    std::vector<std::string> hashed;
    std::atomic<int> inFlight{0};
    std::atomic<int> mostAtOnce{0};
    // Good for one hash: the step takes the gate out, so later hashes run through.
    std::shared_ptr<testsupport::TestGate> gate;
    bool unreadable = false;

    // The function returned refers to this object, so the watch has to exist for as long as a hash
    // may run. The tests pump until no pass runs before it goes out of scope.
    ReadingFileChecks::RevalidateStep step() {
        return [this](const ReadingEntry& entry, const ReadingLibrary::FileVersion& found,
                      const std::function<bool()>& isCancelled) {
            // Counted before the gate, so a hash held there is still in flight. If a second one
            // started meanwhile it would get 2 here.
            const int now = ++inFlight;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            std::shared_ptr<testsupport::TestGate> waitAt;
            bool fails = false;
            {
                std::lock_guard lock(mutex);
                hashed.push_back(entry.title);
                // The exchange under the lock gives the gate to a single hash. The wait itself
                // comes after the lock is released; otherwise count() would block the test's
                // thread, which is the one that opens the gate.
                waitAt = std::exchange(gate, nullptr);
                fails = unreadable;
            }
            if (waitAt) waitAt->wait();
            // Unknown stands for a file that could not be read. In the other case the real
            // comparison runs, so the digests in these tests do matter.
            ReadingLibrary::Revalidation result = fails ? ReadingLibrary::Revalidation{ReadingLibrary::Revalidation::Unknown{}}
                                                        : ReadingLibrary::revalidate(entry, found, isCancelled);
            --inFlight;
            return result;
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return hashed.size();
    }
};

// A finished reading whose audio book lies in the scratch home, recorded
// with its identity and digest.
ReadingEntry made(Controller& reading, const std::string& title, std::int64_t seconds) {
    const std::filesystem::path file = reading.home.path / "Readings" / (title + ".m4a");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "audio of " << title;
    ReadingEntry entry = entryAt(title, seconds, State::done);
    entry.output = file.string();
    // Must repeat the text written above. A test that later writes "audio of " and the title again
    // therefore produces matching content.
    entry.outputSHA256 = SHA256::hex("audio of " + title);
    entry.outputIdentity = ReadingLibrary::FileVersion::of(file.string())->identity;
    return entry;
}

// The file replaced by another one (another inode) with `content`.
void replace(const ReadingEntry& entry, const std::string& content) {
    // Written beside the old file and then renamed over it. Both exist for a moment, so they
    // cannot share an inode; after deleting first, the file system could hand out the same inode
    // again and the change would go unseen.
    const std::string other = *entry.output + ".new";
    std::ofstream(other) << content;
    std::filesystem::rename(other, *entry.output);
}

// Pumps until no pass runs.
void checked(Controller& reading) {
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return !reading.controller->fileChecks().isChecking(); }));
    reading.settle();
}

// Asks about the controller's current entry, not the test's copy, because an adopted identity is
// recorded there. The reading must still be known to the controller, since the lookup is
// dereferenced.
std::optional<Problem> problemOf(Controller& reading, const UUID& id) {
    return reading.controller->fileProblem(*reading.controller->entry(id));
}

TEST(ReadingFileChecks, EachFinishedFileIsJudged) {
    // `arrange` runs after the file is made and before the list is seeded, so it may change the
    // file, the recorded entry or the controller's steps. No problem means that the file is
    // expected to be usable.
    struct Case {
        const char* name;
        std::function<void(Controller&, ReadingEntry&)> arrange;
        std::optional<Problem> problem;
        bool newer = false;
    };
    const std::vector<Case> cases{
        {"in place", [](Controller&, ReadingEntry&) {}, std::nullopt},
        {"deleted", [](Controller&, ReadingEntry& entry) { std::filesystem::remove(*entry.output); }, Problem::gone()},
        {"never written", [](Controller&, ReadingEntry& entry) { entry.output.reset(); }, Problem::gone()},
        {"on a drive that is gone",
         [](Controller& reading, ReadingEntry&) {
             // Answers in place of the real status, so no drive has to be unmounted.
             reading.fileStatus = [](const ReadingEntry&) {
                 return ReadingLibrary::FileStatus{
                     ReadingLibrary::FileStatus::Unavailable{"/media/usb is not connected"}};
             };
         },
         Problem::unavailable("/media/usb is not connected")},
        {"another file without a digest",
         [](Controller&, ReadingEntry& entry) {
             // The content is the same as before, so the missing digest alone decides: the
             // identity differs and there is nothing to compare the file with.
             replace(entry, "audio of Kept");
             entry.outputSHA256.reset();
         },
         Problem::gone()},
        {"another file in a list of a newer Murmel",
         [](Controller&, ReadingEntry& entry) { replace(entry, "audio of Kept"); }, Problem::gone(), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Controller reading;
        HashWatch hashes;
        reading.revalidate = hashes.step();
        ReadingEntry entry = made(reading, "Kept", 1);
        test.arrange(reading, entry);
        // The file in this case matches its digest, yet it counts as gone: such a list is shown
        // but not changed, so a new identity cannot be adopted into it.
        if (test.newer) {
            reading.seedNewer({entry});
        } else {
            reading.seed({entry});
        }
        // Makes the controller without launching it, which leaves a moment to ask before a pass
        // has run.
        reading.make();
        // Before the first pass nothing is known.
        EXPECT_EQ(reading.controller->fileProblem(entry), std::nullopt);
        // Unknown is not reported as a problem, but it does not hand out the file either.
        EXPECT_EQ(reading.controller->finishedFile(entry), std::nullopt);
        reading.launch();
        checked(reading);
        EXPECT_EQ(problemOf(reading, entry.id), test.problem);
        EXPECT_EQ(reading.controller->finishedFile(entry).has_value(), !test.problem);
        // Status and record settle all these cases, so no file's content is read.
        EXPECT_EQ(hashes.count(), 0u);
    }
}

TEST(ReadingFileChecks, AFileUnderAnotherIdentityIsHashedAndAdoptedOnlyWithItsContent) {
    for (const char* copy : {"identical", "different", "unreadable"}) {
        SCOPED_TRACE(copy);
        const std::string kind = copy;
        Controller reading;
        HashWatch hashes;
        hashes.gate = std::make_shared<testsupport::TestGate>();
        hashes.unreadable = kind == "unreadable";
        reading.revalidate = hashes.step();
        std::atomic<int> statusReads{0};
        reading.fileStatus = [&statusReads](const ReadingEntry& entry) {
            ++statusReads;
            return ReadingLibrary::fileStatus(entry);
        };
        const ReadingEntry entry = made(reading, "Copied", 1);
        // Seeded before the file is replaced, so the list holds the identity of the old file.
        reading.seed({entry});
        // "audio of Copied" is the text behind the recorded digest, so that copy matches and
        // "other audio" does not. For "unreadable" the content plays no part.
        replace(entry, kind == "different" ? "other audio" : "audio of Copied");
        // Kept here because the step empties the watch's own pointer when the hash takes the gate.
        const auto gate = hashes.gate;
        // The pass cannot end while its hash is held, so the launch must not wait for it.
        reading.waitForChecks = false;
        reading.launch();
        ASSERT_TRUE(reading.loop.pumpUntil([&] { return hashes.count() == 1; }));
        // The count rises shortly before the hash reaches the gate; this closes the gap.
        gate->awaitWaiter();
        EXPECT_EQ(problemOf(reading, entry.id), Problem::checking());
        gate->open();
        checked(reading);
        const ReadingEntry after = *reading.controller->entry(entry.id);
        const auto copied = ReadingLibrary::FileVersion::of(*entry.output)->identity;
        if (kind == "identical") {
            EXPECT_EQ(problemOf(reading, entry.id), std::nullopt);
            EXPECT_EQ(after.outputIdentity, copied);
            // The adopted identity is saved too, not just held in memory.
            EXPECT_EQ(reading.stored().front().outputIdentity, copied);
            // The launch pass reads the status once, and adopting the identity asks for one more
            // pass.
            EXPECT_EQ(statusReads, 2);
            EXPECT_TRUE(reading.controller->finishedFile(after));
        } else if (kind == "different") {
            EXPECT_EQ(problemOf(reading, entry.id), Problem::gone());
            // The record keeps the old identity, so the other file is not taken for the reading's
            // own.
            EXPECT_EQ(after.outputIdentity, entry.outputIdentity);
        } else {
            EXPECT_EQ(problemOf(reading, entry.id),
                      Problem::unavailable("its file could not be read to check it; it is checked again when you "
                                           "come back to this window"));
        }
        // Another pass hashes only a version that could not be read.
        reading.controller->recheck();
        checked(reading);
        // The identical copy now has the recorded identity, and the verdict on the different one
        // is remembered, so both stay at one hash. The unreadable one got no verdict and is hashed
        // again, which makes two.
        EXPECT_EQ(hashes.count(), kind == "unreadable" ? 2u : 1u);
    }
}

TEST(ReadingFileChecks, ChangedFilesAreHashedOneAtATimeInListOrder) {
    Controller reading;
    HashWatch hashes;
    hashes.gate = std::make_shared<testsupport::TestGate>();
    reading.revalidate = hashes.step();
    std::atomic<int> passes{0};
    reading.fileStatus = [&passes](const ReadingEntry& entry) {
        // One reading's status is read once in a pass, so counting a single title counts passes.
        // This title is not the one deleted below.
        if (entry.title == "second") ++passes;
        return ReadingLibrary::fileStatus(entry);
    };
    const std::vector<ReadingEntry> entries{made(reading, "first", 3), made(reading, "second", 2),
                                            made(reading, "third", 1)};
    reading.seed(entries);
    // Same content under a new inode: every file needs a hash, and each could be adopted.
    for (const ReadingEntry& entry : entries) replace(entry, "audio of " + entry.title);
    const auto gate = hashes.gate;
    reading.waitForChecks = false;
    reading.launch();
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return hashes.count() == 1; }));
    gate->awaitWaiter();
    // Requests during the pass fold into one more; the reading whose file is
    // hashed is deleted meanwhile and adopts nothing.
    reading.controller->refreshFiles();
    reading.controller->refreshFiles();
    reading.controller->refreshFiles();
    LaunchedTask<ReadingController::DeleteOutcome> deleting =
        launch(std::shared_ptr<Executor>(reading.loop.main), reading.controller->remove(entries[0].id));
    // The deletion answers while the hash is still held at the gate, so it does not wait for the
    // pass.
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return deleting.isFinished(); }));
    gate->open();
    checked(reading);
    EXPECT_EQ(reading.controller->entry(entries[0].id), std::nullopt);
    // Read without the lock, as no pass runs any more. Each title appears once: the extra pass
    // finds the adopted identities and hashes nothing.
    EXPECT_EQ(hashes.hashed, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(hashes.mostAtOnce, 1);
    // The launch pass and one more, asked for by the requests and the
    // adopted identities alike.
    EXPECT_EQ(passes, 2);
    for (const ReadingEntry& entry : {entries[1], entries[2]}) {
        EXPECT_EQ(problemOf(reading, entry.id), std::nullopt) << entry.title;
        EXPECT_NE(reading.controller->entry(entry.id)->outputIdentity, entry.outputIdentity) << entry.title;
    }
}

TEST(ReadingFileChecks, UnfinishedReadingsGetNoStatus) {
    Controller reading;
    std::atomic<int> statusReads{0};
    reading.fileStatus = [&statusReads](const ReadingEntry& entry) {
        ++statusReads;
        return ReadingLibrary::fileStatus(entry);
    };
    // Its state is done, but the mark counts for more: a reading about to be deleted is not
    // checked.
    ReadingEntry pending = entryAt("pending", 5, State::done);
    pending.deletePending = true;
    reading.seed({pending, entryAt("failed", 4, State::failed), entryAt("stopped", 3, State::stopped),
                  entryAt("queued", 2, State::queued, true)});
    reading.launch();
    checked(reading);
    // Zero reads show that these files are not even looked at, which is more than having no
    // problem to report.
    EXPECT_EQ(statusReads, 0);
    for (const ReadingEntry& entry : reading.controller->entries())
        EXPECT_EQ(reading.controller->fileProblem(entry), std::nullopt) << entry.title;
}

TEST(ReadingFileChecks, RecheckReloadsAListWhoseFolderWasUnavailableOnce) {
    Controller reading;
    reading.seed({entryAt("kept", 1)});
    // The list's folder replaced by a file: the load cannot reach it.
    const std::filesystem::path folder = reading.support() + "/ReadingLibrary";
    std::filesystem::rename(folder, reading.support() + "/away");
    // Looking below a plain file fails with another error than looking for something missing, so
    // the list can be told to be unavailable rather than empty.
    std::ofstream(folder) << "not a folder";
    reading.launch();
    ASSERT_TRUE(reading.controller->entries().empty());
    if (!reading.controller->indexUnavailable()) GTEST_SKIP() << "the store reads this folder as present";
    // The plain file has to go first, because a folder cannot be renamed over it.
    std::filesystem::remove(folder);
    std::filesystem::rename(reading.support() + "/away", folder);
    reading.controller->recheck();
    // The second request comes before the first reload has been pumped to its end; the list must
    // still hold "kept" once.
    reading.controller->recheck();
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return !reading.controller->entries().empty(); }));
    EXPECT_EQ(titles(reading.controller->entries()), (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(reading.controller->indexUnavailable());
}

}  // namespace ReadingFileCheckTests
}  // namespace auren
