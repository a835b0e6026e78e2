#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {
namespace SystemEnvTests {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with its contents at the end.
struct ScratchFolder {
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "auren-env-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~ScratchFolder() {
        ::close(fd);
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
    int fd = -1;
};

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The host's record does each step itself, with the system call's flags and
// answers: a step wired to the wrong call, or that drops its flags, shows.
TEST(SystemEnv, TheHostsFileStepsAreTheSystemCalls) {
    const ScratchFolder scratch;
    const FileSteps steps = SystemEnv::system().files;

    ASSERT_EQ(steps.makeFolder(scratch.fd, "inner", 0700), 0);
    struct stat made {};
    ASSERT_EQ(::stat((scratch.path / "inner").c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(steps.makeFolder(scratch.fd, "inner", 0700), -1);
    EXPECT_EQ(errno, EEXIST);

    const int fd = steps.open(scratch.fd, "a", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(steps.write(fd, "new", 3), 3);
    EXPECT_EQ(steps.fsync(fd), 0);
    ::close(fd);
    EXPECT_EQ(steps.open(scratch.fd, "a", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(steps.fsync(-1), -1);
    EXPECT_EQ(errno, EBADF);

    std::ofstream(scratch.path / "b") << "old";
    // The rename that never replaces leaves the existing file alone...
    EXPECT_EQ(steps.rename(scratch.fd, "a", scratch.fd, "b", RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(scratch.path / "b"), "old");
    // ...and the plain one replaces it.
    EXPECT_EQ(steps.rename(scratch.fd, "a", scratch.fd, "b", 0), 0);
    EXPECT_EQ(contents(scratch.path / "b"), "new");
    EXPECT_FALSE(fs::exists(scratch.path / "a"));

    EXPECT_EQ(steps.remove(scratch.fd, "b", 0), 0);
    EXPECT_EQ(steps.remove(scratch.fd, "inner", AT_REMOVEDIR), 0);
    EXPECT_TRUE(fs::is_empty(scratch.path));
    EXPECT_EQ(steps.remove(scratch.fd, "b", 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

// The host's lock step is flock: a lock held through one open file refuses
// another open file of the same lock file until it is given back.
TEST(SystemEnv, TheHostsLockStepLocksTheOpenFile) {
    const ScratchFolder scratch;
    const FileSteps steps = SystemEnv::system().files;
    const int first = ::openat(scratch.fd, "lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int second = ::openat(scratch.fd, "lock", O_RDWR | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);

    EXPECT_EQ(steps.lock(first, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(steps.lock(second, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(steps.lock(second, LOCK_SH | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(steps.lock(first, LOCK_UN), 0);
    EXPECT_EQ(steps.lock(second, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(steps.lock(-1, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EBADF);
    ::close(first);
    ::close(second);
}

// The host's link step is linkat: the second name shares the file's inode,
// and an entry already there is never replaced.
TEST(SystemEnv, TheHostsLinkStepAddsANameAndNeverReplaces) {
    const ScratchFolder scratch;
    const FileSteps steps = SystemEnv::system().files;
    std::ofstream(scratch.path / "a") << "first";
    std::ofstream(scratch.path / "b") << "other";

    ASSERT_EQ(steps.link(scratch.fd, "a", scratch.fd, "c", 0), 0);
    struct stat original {};
    struct stat linked {};
    ASSERT_EQ(::stat((scratch.path / "a").c_str(), &original), 0);
    ASSERT_EQ(::stat((scratch.path / "c").c_str(), &linked), 0);
    EXPECT_EQ(original.st_ino, linked.st_ino);
    EXPECT_EQ(linked.st_nlink, 2u);

    EXPECT_EQ(steps.link(scratch.fd, "a", scratch.fd, "b", 0), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(scratch.path / "b"), "other");
    EXPECT_EQ(steps.link(scratch.fd, "missing", scratch.fd, "d", 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(SystemEnv, TheHostsClocksThreadsAndPoolAreTheProcesssOwn) {
    const SystemEnv& host = SystemEnv::host();

    const auto wallBefore = std::chrono::system_clock::now();
    const Date wall = host.wallNow();
    EXPECT_LE(wallBefore, wall);
    EXPECT_LE(wall, std::chrono::system_clock::now());

    const auto bootBefore = BootClock::now();
    const auto boot = host.bootNow();
    EXPECT_LE(bootBefore, boot);
    EXPECT_LE(boot, BootClock::now());

    std::thread::id ranOn;
    std::thread thread = host.startThread([&] { ranOn = std::this_thread::get_id(); });
    const std::thread::id started = thread.get_id();
    thread.join();
    EXPECT_EQ(ranOn, started);
    EXPECT_NE(ranOn, std::this_thread::get_id());

    EXPECT_EQ(&host.workers(), &WorkerPool::current());
}

}  // namespace SystemEnvTests
}  // namespace auren
