/*
 * Checks that FolderWatcher reports changes of a real folder by posting work to an executor that
 * the tests run by hand. Events arrive from the watcher's own thread, so a test makes a change,
 * waits until something is pending, and then runs the queue on its own thread. Holding the queue
 * back also lets a test release the watcher between posting and running. Counting the open
 * descriptors of the process before and after shows whether a watcher gives back what it opened.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <system_error>
#include <thread>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenStorage/Files/FolderWatcher.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace FolderWatcherTests {

using testsupport::TemporaryFolder;

// Waits (up to a generous bound) until the watcher has posted something.
bool awaitPosted(const ManualExecutor& queue) {
    // The steady clock is not moved by changes of the system time. Past the bound the result is
    // false, so a missing event fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queue.pendingCount() == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Names that start with a dot are "." and "..". The descriptor used to read the folder is counted
// too, but equally in every call, so it drops out when two counts are compared.
int openDescriptorCount() {
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
    ::closedir(folder);
    return count;
}

TEST(FolderWatcher, FiresOnCreateRenameAndDeleteUntilReleased) {
    TemporaryFolder root;
    // The file exists before watching starts, so the later write and mode change are not mixed
    // with its creation.
    testsupport::writeFile(root / "notes", "x");
    ManualExecutor queue;
    int changes = 0;
    const int descriptorsBefore = openDescriptorCount();
    auto watcher = FolderWatcher::make(root.path(), queue, [&] { ++changes; }, testsupport::testEnv());
    ASSERT_TRUE(watcher);

    // Each step makes exactly one change of the folder, so that no step can
    // see what an earlier one caused.
    const auto expectChange = [&](const char* what, const std::function<void()>& action) {
        SCOPED_TRACE(what);
        // Runs what earlier steps left in the queue before the counter is cleared. In the other
        // order those runs would count for the new action.
        queue.runUntilIdle();
        changes = 0;
        action();
        ASSERT_TRUE(awaitPosted(queue));
        queue.runUntilIdle();
        // One action may raise several events, so only the lower bound is fixed.
        EXPECT_GE(changes, 1);
    };
    // mknod makes an empty file in one call, without the write and close that would raise further
    // events.
    expectChange("create", [&] { ASSERT_EQ(::mknod((root / "corrections.json").c_str(), S_IFREG | 0600, 0), 0); });
    expectChange("rename", [&] { std::filesystem::rename(root / "corrections.json", root / "moved.json"); });
    expectChange("delete", [&] { std::filesystem::remove(root / "moved.json"); });
    expectChange("write in place", [&] { testsupport::writeFile(root / "notes", "y"); });
    expectChange("attributes", [&] { ::chmod((root / "notes").c_str(), 0600); });

    // Posted but not yet run when released: it does nothing.
    changes = 0;
    testsupport::writeFile(root / "late", "x");
    ASSERT_TRUE(awaitPosted(queue));
    // The posted work is still in the queue and outlives the watcher, so it has to notice the
    // release when it runs.
    watcher.reset();
    queue.runUntilIdle();
    EXPECT_EQ(changes, 0);
    // The count is compared with the one taken before the watcher was made, so any descriptor it
    // kept would show.
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);

    // Nothing is posted any more.
    testsupport::writeFile(root / "after", "x");
    std::filesystem::remove(root / "after");
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(FolderWatcher, CreatesAMissingFolderAndRefusesOneItCannotOpen) {
    TemporaryFolder root;
    ManualExecutor queue;
    auto watcher = FolderWatcher::make(root / "a" / "b", queue, [] {}, testsupport::testEnv());
    EXPECT_TRUE(watcher);
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b"));

    testsupport::writeFile(root / "file", "x");
    // A file stands where a parent folder is needed. The result is empty, and no exception is
    // thrown.
    EXPECT_FALSE(FolderWatcher::make(root / "file" / "sub", queue, [] {}, testsupport::testEnv()));
}

TEST(FolderWatcher, WatchesTheFolderItOpenedNotANewOneAtThePath) {
    TemporaryFolder root;
    std::filesystem::create_directory(root / "watched");
    ManualExecutor queue;
    int changes = 0;
    auto watcher = FolderWatcher::make(root / "watched", queue, [&] { ++changes; }, testsupport::testEnv());
    ASSERT_TRUE(watcher);
    std::filesystem::rename(root / "watched", root / "moved");
    // Waiting here uses up the event of the move, so the later wait cannot be satisfied by it.
    ASSERT_TRUE(awaitPosted(queue));  // the folder itself moved
    queue.runUntilIdle();
    EXPECT_GE(changes, 1);

    // The new folder takes the old path but is not watched. The write goes into the moved one, and
    // its event shows that the watch follows the folder and not the name.
    std::filesystem::create_directory(root / "watched");
    testsupport::writeFile(root / "moved" / "inside", "x");
    ASSERT_TRUE(awaitPosted(queue));  // still the opened folder
    queue.runUntilIdle();
}

TEST(FolderWatcher, StartsItsReaderThroughTheEnvironment) {
    TemporaryFolder root;
    ManualExecutor queue;
    SystemEnv env = testsupport::testEnv();
    int started = 0;
    env.startThread = [&](std::function<void()> body) {
        ++started;
        return std::thread(std::move(body));
    };
    auto watcher = FolderWatcher::make(root.path(), queue, [] {}, env);
    ASSERT_TRUE(watcher);
    EXPECT_EQ(started, 1);
    // The first watcher goes before the descriptors are counted, so that its own are not part of
    // the baseline.
    watcher.reset();

    // No thread to be had: the watcher is not made, and gives back what it opened.
    const int descriptorsBefore = openDescriptorCount();
    env.startThread = [](std::function<void()>) -> std::thread {
        // This is the error std::thread itself throws when the system cannot start a thread.
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    // The exception passes through to the caller, unlike a folder that cannot be opened, which
    // gives an empty result.
    EXPECT_THROW(FolderWatcher::make(root.path(), queue, [] {}, env), std::system_error);
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

}  // namespace FolderWatcherTests
}  // namespace auren
