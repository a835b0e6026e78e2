/*
 * Exercises NaturalOutputLock, which lets one render at a time work on a given output. An output
 * path is mapped to a lock file in the lock folder; acquire takes that lock, waiting while it is
 * held, and release gives it back from what acquire returned. A held lock also blocks a second
 * acquire within the same process, so threads can stand in for separate renders. The tests also
 * cover a stop request during the wait and the refusal of lock folders and files that are not
 * private to this user.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalOutputLock.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalOutputLockTests {

using testsupport::testEnv;

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;

TEST(NaturalOutputLock, NamesTheLockByTheOutputsResolvedPath) {
    TemporaryFolder folder;
    fs::create_directory(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "alias");
    const auto lock = NaturalOutputLock::file(folder / "real" / "out.m4a", folder / "locks");
    EXPECT_EQ(lock.parent_path(), folder / "locks");
    // The name is 64 lowercase hex digits and ".lock", so no part of the output's own path, such
    // as a slash, shows in it.
    EXPECT_TRUE(std::regex_match(lock.filename().string(), std::regex("[0-9a-f]{64}\\.lock")));
    // out.m4a is not created in this test, so the link in its folder has to be resolved although
    // the output itself does not exist yet.
    EXPECT_EQ(NaturalOutputLock::file(folder / "alias" / "out.m4a", folder / "locks"), lock);
    EXPECT_NE(NaturalOutputLock::file(folder / "real" / "other.m4a", folder / "locks"), lock);
}

TEST(NaturalOutputLock, ASecondRenderOfOneOutputWaitsForTheFirst) {
    TemporaryFolder folder;
    // Neither level exists yet, so acquire has to make both.
    const auto locks = folder / "deep" / "locks";
    std::atomic<int> firstWaited{0};
    auto first = NaturalOutputLock::acquire({.output = folder / "out.m4a", .lockFolder = locks, .interval = std::chrono::milliseconds(10),
                                             .waiting = [&] { ++firstWaited; }, .env = testEnv()});
    EXPECT_EQ(firstWaited.load(), 0);  // free: taken at once
    struct stat status {};
    ASSERT_EQ(::stat(locks.c_str(), &status), 0);  // made with its parents
    // The mask keeps the permission bits and drops the file type; the folder must be open to its
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Another output's lock is free meanwhile.
    NaturalOutputLock::release(NaturalOutputLock::acquire({.output = folder / "other.m4a", .lockFolder = locks, .env = testEnv()}), testEnv());

    std::atomic<int> waited{0};
    std::atomic<bool> second{false};
    // Runs on its own thread because acquire blocks until the main thread releases the first lock.
    std::thread later([&] {
        auto fd = NaturalOutputLock::acquire({.output = folder / "out.m4a", .lockFolder = locks, .interval = std::chrono::milliseconds(10),
                                              .waiting = [&] { ++waited; }, .env = testEnv()});
        second = true;
        NaturalOutputLock::release(std::move(fd), testEnv());
    });
    while (waited.load() == 0) std::this_thread::yield();
    // The notice has been given, so the thread has met the held lock, and the lock has not been
    // released yet; `second` can't be true here.
    EXPECT_FALSE(second.load());
    NaturalOutputLock::release(std::move(first), testEnv());
    later.join();
    EXPECT_TRUE(second.load());
    // The notice comes once for the whole wait, however long it lasts.
    EXPECT_EQ(waited.load(), 1);
}

TEST(NaturalOutputLock, AStopEndsTheWait) {
    TemporaryFolder folder;
    // Held until the test ends, so the second acquire can finish only through the stop.
    auto first = NaturalOutputLock::acquire({.output = folder / "out.m4a", .lockFolder = folder / "locks", .env = testEnv()});
    std::stop_source stop;
    // The stop is requested from inside the waiting callback, so it arrives when the wait has
    // already been entered, and no second thread is needed.
    EXPECT_THROW(NaturalOutputLock::acquire({.output = folder / "out.m4a", .lockFolder = folder / "locks",
                                             .interval = std::chrono::milliseconds(10),
                                             .waiting = [&] { stop.request_stop(); }, .stop = stop.get_token(),
                                             .env = testEnv()}),
                 CancellationError);
}

TEST(NaturalOutputLock, RefusesAFolderOrLockFileThatIsNotOurs) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& locks, const fs::path& lockFile)> prepare;
        // The real paths are known only once the loop has made its temporary folder, so they are
        // filled in there.
        std::string message;  // "<locks>" and "<file>" stand for the paths
    };
    const std::string folderRefused = "The lock folder <locks> is not a private folder of this user.";
    const std::string fileRefused = "The lock file <file> is not a regular file owned by this user.";
    const std::vector<Case> cases{
        {"a folder others may enter", [](const fs::path& l, const fs::path&) {
             fs::create_directory(l);
             // The folder belongs to this user, but mode 0750 lets the group in, which is enough
             // for a refusal.
             fs::permissions(l, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         },
         folderRefused},
        {"a link to a folder", [](const fs::path& l, const fs::path&) {
             // The target is itself a private folder of this user, so the refusal must come from
             // the link.
             fs::create_directory(l.parent_path() / "elsewhere");
             fs::permissions(l.parent_path() / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(l.parent_path() / "elsewhere", l);
         },
         folderRefused},
        {"a file in the folder's place", [](const fs::path& l, const fs::path&) { testsupport::writeFile(l, ""); },
         folderRefused},
        {"a lock file that is a link", [](const fs::path& l, const fs::path& f) {
             // The folder is made private first, so that its own check passes and the lock file is
             // reached. The link's target is a regular file of this user, which leaves the link as
             // the only fault.
             fs::create_directory(l);
             fs::permissions(l, fs::perms::owner_all);
             testsupport::writeFile(l / "target", "");
             fs::create_symlink(l / "target", f);
         },
         fileRefused},
        {"a lock file that is a pipe", [](const fs::path& l, const fs::path& f) {
             fs::create_directory(l);
             fs::permissions(l, fs::perms::owner_all);
             // Opening a pipe for reading or writing alone can block until the other end is
             // opened, so this case also shows that acquire refuses without hanging.
             ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
         },
         fileRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto locks = folder / "locks";
        const auto output = folder / "out.m4a";
        // The lock's name is worked out before the lock folder exists, because prepare needs it to
        // put a link or pipe in exactly that place.
        const auto lockFile = NaturalOutputLock::file(output, locks);
        c.prepare(locks, lockFile);
        auto expected = std::regex_replace(c.message, std::regex("<locks>"), locks.string());
        expected = std::regex_replace(expected, std::regex("<file>"), lockFile.string());
        EXPECT_EQ(thrownMessage([&] { NaturalOutputLock::acquire({.output = output, .lockFolder = locks, .env = testEnv()}); }), expected);
    }
}

}  // namespace NaturalOutputLockTests
}  // namespace auren
