/*
 * Checks how a finished reading's audio leaves the library, as a copy of the whole file or cut
 * into chapter files. Building a Shared makes a three-chapter reading to its end, and the tests
 * then run tasks of the controller's finishedFiles() on the harness loop. Results are held against
 * the path and digest kept in the entry, while copyFolders() shows which private copies are on
 * disk. What may happen after a task has ended, such as removing a copy, is waited for by pumping
 * the loop.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingLibrary/Sharing/ReadingSharing.hpp"
#include "ReadingMakingHarness.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingSharingTests {

using namespace ReadingMakingHarness;
using State = ReadingEntry::State;

// Reduces the opened descriptor to a yes or no inside the coroutine, so a test can compare the
// result without holding the descriptor.
Task<bool> opens(Task<UniqueFD> opening) {
    const UniqueFD opened = co_await std::move(opening);
    co_return opened.valid();
}

// A finished three-chapter reading.
struct Shared {
    Making making;
    // The entry as it was when making ended. It is a value of its own, so a test can alter a copy
    // of it without touching the controller's list.
    ReadingEntry made;

    Shared() { made = making.madeFrom(ReadingSource::file(threeChapters(making.reading).string()), Making::espeakEnglish()); }

    const ReadingFinishedFiles& files() const { return making.reading.controller->finishedFiles(); }
    // Runs the task to its end first. Its failure comes out only at get(), so that call alone sits
    // inside thrownMessage.
    std::string outcome(Task<std::string> task) {
        const auto run = making.reading.loop.run(std::move(task));
        return testsupport::thrownMessage([&] { run.get(); });
    }
    std::string copy() { return making.reading.loop.run(files().shareableCopy(made)).get(); }
    // The copies' UUID folders in this process's sharing folder.
    std::vector<std::filesystem::path> copyFolders() const {
        std::vector<std::filesystem::path> found;
        // With an error code a folder that does not exist gives an empty list instead of a throw.
        // The tests that expect no copy need this, as nothing may have created the folder yet.
        std::error_code none;
        const auto process = ReadingLibrary::sharingFolder((making.reading.home.path / "share").string());
        for (const auto& entry : std::filesystem::directory_iterator(process, none)) found.push_back(entry.path());
        return found;
    }
};

TEST(ReadingSharing, eachShareIsAFreshPrivateCopyOfTheVerifiedFile) {
    Shared shared;
    ASSERT_EQ(shared.made.state, State::done) << shared.made.message.value_or("");
    const std::string first = shared.copy();
    const std::string second = shared.copy();
    // Both copies keep the output's file name, so only their folders tell them apart.
    EXPECT_NE(std::filesystem::path(first).parent_path(), std::filesystem::path(second).parent_path());
    EXPECT_EQ(std::filesystem::path(first).filename(), std::filesystem::path(*shared.made.output).filename());
    EXPECT_EQ(fileSHA256(first), *shared.made.outputSHA256);
    EXPECT_EQ(fileSHA256(second), *shared.made.outputSHA256);
    // The second share leaves the first copy in place, since whoever received it may still be
    // reading it.
    EXPECT_EQ(shared.copyFolders().size(), 2u);
}

TEST(ReadingSharing, aFileThatIsNoLongerTheOneItMadeIsNotShared) {
    Shared shared;
    ASSERT_EQ(shared.made.state, State::done) << shared.made.message.value_or("");
    const std::filesystem::path output = *shared.made.output;
    // The path stays valid but its contents change, so a check that the file exists would not be
    // enough to refuse the share.
    std::filesystem::remove(output);
    std::ofstream(output) << "another file of the same name";
    EXPECT_EQ(shared.outcome(shared.files().shareableCopy(shared.made)), "Its file is no longer the one it made.");
    EXPECT_TRUE(shared.copyFolders().empty());
    // The list checks its files again and shows the problem.
    EXPECT_TRUE(shared.making.reading.loop.pumpUntil(
        [&] { return shared.making.reading.controller->fileProblem(shared.made).has_value(); }));
}

TEST(ReadingSharing, aReadingNotFinishedOpensNothingAndChecksNothing) {
    Shared shared;
    // Only the state differs: output and digest still match the file on disk, so the refusal has
    // to come from the state alone.
    ReadingEntry rendering = shared.made;
    rendering.state = State::rendering;
    // Lets checks already under way end first. Otherwise the later isChecking() could not tell
    // them from a check started by open().
    shared.making.reading.loop.pumpUntil([&] { return !shared.making.reading.controller->fileChecks().isChecking(); });
    // open() answers with an invalid descriptor and does not throw, while shareableCopy() below
    // fails with a message for the same entry.
    EXPECT_FALSE(shared.making.reading.loop.run(opens(shared.files().open(rendering))).get());
    EXPECT_FALSE(shared.making.reading.controller->fileChecks().isChecking());
    EXPECT_EQ(shared.outcome(shared.files().shareableCopy(rendering)), "Its file is no longer the one it made.");
}

TEST(ReadingSharing, chapterFilesAreCutFromAPrivateCopyThatIsThenRemoved) {
    Shared shared;
    ASSERT_EQ(shared.made.state, State::done) << shared.made.message.value_or("");
    const std::filesystem::path chosen = shared.making.reading.home.path / "Chosen";
    std::filesystem::create_directories(chosen);
    const std::string folder =
        shared.making.reading.loop.run(shared.files().makeChapterFiles(shared.made, chosen.string())).get();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order. Sorted, the numbered chapters take places 0 to 2
    // and the playlist place 3, because digits sort before letters.
    std::sort(names.begin(), names.end());
    // Stops the test here on a wrong count, before names[3] could reach past the end.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_TRUE(names[0].starts_with("01 ")) << names[0];
    EXPECT_TRUE(names[2].starts_with("03 ")) << names[2];
    EXPECT_EQ(names[3], "Playlist.m3u8");
    std::ifstream playlist(std::filesystem::path(folder) / "Playlist.m3u8");
    std::string firstLine;
    std::getline(playlist, firstLine);
    EXPECT_EQ(firstLine, "#EXTM3U");
    // The private copy may outlast the task by a moment, so its removal is waited for and not
    // expected at once.
    EXPECT_TRUE(shared.making.reading.loop.pumpUntil([&] { return shared.copyFolders().empty(); }));
}

TEST(ReadingSharing, chapterFilesOfAReadingWhoseCacheIsGoneAreRefusedBeforeAnyCopy) {
    Shared shared;
    ASSERT_EQ(shared.made.state, State::done) << shared.made.message.value_or("");
    ASSERT_TRUE(shared.made.cache);
    // The output itself is untouched: whole-file sharing would still have its file, but chapter
    // files also need the cache.
    std::filesystem::remove_all(*shared.made.cache);
    EXPECT_EQ(shared.outcome(shared.files().makeChapterFiles(shared.made, shared.making.reading.home.path.string())),
              "Its chapters were not kept: make the reading again.");
    EXPECT_TRUE(shared.copyFolders().empty());
}

}  // namespace ReadingSharingTests
}  // namespace auren
