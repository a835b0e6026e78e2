/*
 * Checks that a reading directory has one holder at a time, whether the rival is another process
 * or a second lock in this one. The lock is a file beside the folder, named after the folder's
 * key, and it is held for as long as the object returned by acquire lives. Rival processes are
 * played by ReadingLockProbe, whose "held" line has to be awaited before a conflict is tried.
 * Failures of the lock call are injected through a ReadingOverrides scope, which applies while it
 * is bound.
 */
#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <cerrno>
#include <filesystem>

#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "ReadingLocks/ReadingLockProbe.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingDirectoryLockTests {

namespace fs = std::filesystem;
using testsupport::ReadingLockProbe;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;

// A cache folder that exists, and its lock file's path (the key of a
// folder depends on its real path, so it is made first).
struct CacheFolder {
    TemporaryFolder root;
    std::string path = made(root / "Readings" / "Output-0123456789abcdef");
    std::string lock = (root / "Readings" / (".auren-reading-" + ReadingDirectoryLock::key(path) + ".lock")).string();

    // Runs inside the initializer of path, so the folder exists when the initializer of lock asks
    // for its key. The members must keep this order.
    static std::string made(const fs::path& folder) {
        fs::create_directories(folder);
        return folder.string();
    }
};

std::string busyText(const CacheFolder& cache) { return "Reading directory is already being rendered: " + cache.path; }

TEST(ReadingDirectoryLock, KeyIsSixtyFourHexDigitsOfTheFolder) {
    const CacheFolder cache;
    const std::string key = ReadingDirectoryLock::key(cache.path);
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A trailing slash still names the same folder and must give the same key; otherwise two
    // spellings could be locked side by side.
    EXPECT_EQ(ReadingDirectoryLock::key(cache.path + "/"), key);
    EXPECT_NE(ReadingDirectoryLock::key(cache.path + "x"), key);
}

TEST(ReadingDirectoryLock, ASecondProcessIsRefusedAtOnceUntilTheFirstEnds) {
    const CacheFolder cache;
    {
        ReadingLockProbe holder("directory", cache.path);
        ASSERT_EQ(holder.next(), "held " + std::to_string(holder.pid()));
        EXPECT_TRUE(fs::is_regular_file(cache.lock));
        EXPECT_EQ(thrownMessage([&] { ReadingDirectoryLock::acquire(SystemEnv::system(), cache.path); }),
                  busyText(cache));
        EXPECT_EQ(holder.finish(), 0);
    }
    // Now the roles are swapped: this process holds the lock and the probe is refused. Getting it
    // here also shows that the probe's end released it.
    const auto lock = ReadingDirectoryLock::acquire(SystemEnv::system(), cache.path);
    ReadingLockProbe later("directory", cache.path);
    EXPECT_EQ(later.next(), "refused " + busyText(cache));
}

TEST(ReadingDirectoryLock, TwoLocksInOneProcessExcludeEachOtherAndTheFileStays) {
    const CacheFolder cache;
    auto first = ReadingDirectoryLock::acquire(SystemEnv::system(), cache.path);
    EXPECT_EQ(thrownMessage([&] { ReadingDirectoryLock::acquire(SystemEnv::system(), cache.path); }), busyText(cache));
    first.reset();
    // Release leaves the file in place. If it were deleted, one process could lock the old file it
    // had already opened while another locked a new one.
    EXPECT_TRUE(fs::exists(cache.lock));
    EXPECT_NE(ReadingDirectoryLock::acquire(SystemEnv::system(), cache.path), nullptr);
}

TEST(ReadingDirectoryLock, TheLockCallOverrideDecides) {
    struct Case {
        int error;
        std::string message;
    };
    const CacheFolder cache;
    for (const Case& test : std::vector<Case>{
             {EWOULDBLOCK, busyText(cache)},
             {ENOTSUP, "Could not acquire reading lock: Operation not supported"},
             {EIO, "Could not acquire reading lock: Input/output error"},
         }) {
        SCOPED_TRACE(test.message);
        std::string askedPath;
        int askedDescriptor = -1;
        ReadingOverrides overrides;
        overrides.lockCall = [&](const std::string& path, int descriptor) {
            askedPath = path;
            askedDescriptor = descriptor;
            errno = test.error;
            return -1;
        };
        {
            // The override ends with this block, so the acquire at the end of the loop uses the
            // real lock call. The lambda refers to locals that outlive the block.
            const ReadingOverrides::Scope bound(std::move(overrides));
            EXPECT_EQ(thrownMessage([&] { ReadingDirectoryLock::acquire(SystemEnv::system(), cache.path); }),
                      test.message);
        }
        EXPECT_EQ(askedPath, cache.lock);
        // F_GETFD fails on a closed descriptor. The check must come before anything opens a new
        // descriptor, which could receive the same number.
        EXPECT_EQ(::fcntl(askedDescriptor, F_GETFD), -1) << "the descriptor is closed after a failure";
        // Not locked: a real lock is had at once.
        EXPECT_NE(ReadingDirectoryLock::acquire(SystemEnv::system(), cache.path), nullptr);
    }
}

TEST(ReadingDirectoryLock, ALinkOrFolderAtTheLockPathCannotBeOpened) {
    struct Case {
        const char* name;
        std::function<void(const CacheFolder&)> make;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a symbolic link",
         [](const CacheFolder& cache) {
             // The target exists, so a lock opened through the link would succeed. The refusal
             // therefore comes from not following links.
             testsupport::writeFile(cache.lock + ".target", "");
             fs::create_symlink(cache.lock + ".target", cache.lock);
         },
         "Could not open reading lock: Too many levels of symbolic links"},
        {"a folder", [](const CacheFolder& cache) { fs::create_directory(cache.lock); },
         "Could not open reading lock: Is a directory"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Made anew for each case, because the previous one leaves its lock path occupied.
        const CacheFolder cache;
        test.make(cache);
        EXPECT_EQ(thrownMessage([&] { ReadingDirectoryLock::acquire(SystemEnv::system(), cache.path); }), test.message);
    }
}

TEST(ReadingDirectoryLock, TheLockSitsBesideTheRealFolder) {
    const CacheFolder cache;
    const fs::path linked = cache.root / "Linked";
    fs::create_directory_symlink(cache.root / "Readings", linked);
    // Reaches the same folder by way of the link, while the lock file is looked for in the
    // directory that the link points to.
    const std::string spelled = (linked / "Output-0123456789abcdef").string();
    const auto lock = ReadingDirectoryLock::acquire(SystemEnv::system(), spelled);
    EXPECT_TRUE(fs::exists(cache.root / "Readings" / (".auren-reading-" + ReadingDirectoryLock::key(spelled) + ".lock")));
}

}  // namespace ReadingDirectoryLockTests
}  // namespace auren
