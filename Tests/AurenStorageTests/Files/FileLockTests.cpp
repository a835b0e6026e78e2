/*
 * Checks how FileLock creates, takes and gives back the lock file that stands beside a guarded
 * file. The first tests look at the file system: the name and mode of the lock file, links in its
 * place, and which missing folders may be made. Later ones replace the lock step in the
 * environment to script errors and record the operations. The last two run real contention, first
 * against another process and then between threads, through CorrectionsFile updates.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AurenStorage/Files/FileLock.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace FileLockTests {

using testsupport::errorOf;
using testsupport::TemporaryFolder;

TEST(FileLock, LockFileIsNamedAfterTheFile) {
    TemporaryFolder root;
    // With no umask bits set, the 0600 seen below is the mode the lock code asked for and not one
    // trimmed by the process.
    const testsupport::UmaskScope umask(0);
    FileLock::withFileLock(root / "live-hints.json", testsupport::testEnv(), [] {});
    // The body does nothing, so the lock file is the only entry, and it stays after the lock is
    // given back.
    EXPECT_EQ(testsupport::namesIn(root.path()), std::vector<std::string>{"live-hints.json.lock"});
    EXPECT_EQ(testsupport::permissionsOf(root / "live-hints.json.lock"), 0600u);
}

TEST(FileLock, ALinkAtTheLockFileIsRefused) {
    TemporaryFolder root;
    testsupport::writeFile(root / "target", "keep");
    // The target exists and could be opened, so following the link would succeed. The error text
    // is that of ELOOP, which open gives for a final link it was told not to follow.
    ASSERT_EQ(::symlink("target", (root / "corrections.json.lock").c_str()), 0);
    const auto error = errorOf([&] { CorrectionsFile::update(root / "corrections.json", [](CorrectionList&) {}, testsupport::testEnv()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::io);
    EXPECT_EQ(error->message(), "Cannot open the corrections lock: Too many levels of symbolic links.");
    EXPECT_EQ(testsupport::readFile(root / "target"), "keep");
    struct stat status {};
    // Uses lstat because stat would follow the link. The link must still be there, not replaced by
    // a fresh lock file.
    ASSERT_EQ(::lstat((root / "corrections.json.lock").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(FileLock, AMissingSessionFolderIsNeverRecreated) {
    TemporaryFolder root;
    // The second path puts a further folder below the session folder, so both the direct parent
    // and a higher one are tried as the missing session folder.
    for (const auto& url : {root / "Sessions" / "A1.auren" / "live-hints.json",
                            root / "Sessions" / "A1.auren" / "sub" / "live-hints.json"}) {
        SCOPED_TRACE(url.string());
        bool ran = false;
        const auto error = errorOf([&] { FileLock::withFileLock(url, testsupport::testEnv(), [&] { ran = true; }); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::io);
        EXPECT_EQ(error->message(), "Cannot open the corrections lock: No such file or directory.");
        // A body that ran without the lock would be unprotected, so a failed open must keep it
        // from starting.
        EXPECT_FALSE(ran);
        EXPECT_FALSE(testsupport::entryExists(root / "Sessions" / "A1.auren"));
    }
    // An existing session folder is used as it is.
    ASSERT_EQ(::mkdir((root / "A2.auren").c_str(), 0700), 0);
    FileLock::withFileLock(root / "A2.auren" / "live-hints.json", testsupport::testEnv(), [] {});
    EXPECT_TRUE(testsupport::entryExists(root / "A2.auren" / "live-hints.json.lock"));
}

// The lock's missing folders are made in the environment passed, as the
// lock itself is taken: its fault plan sees each one opened once made.
TEST(FileLock, MissingFoldersOfTheLockAreMadeInTheEnvironmentPassed) {
    TemporaryFolder root;
    FaultPlan plan;
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    bool ran = false;
    FileLock::withFileLock(root / "a" / "b" / "corrections.json", env, [&] { ran = true; });
    EXPECT_TRUE(ran);
    // The list is exact: the root already exists and gives no step, and taking the lock adds none
    // to the plan.
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"open a/", "open b/"}));
    EXPECT_TRUE(testsupport::entryExists(root / "a" / "b" / "corrections.json.lock"));
}

TEST(FileLock, LockingInAMissingSessionFolderNeverMakesIt) {
    TemporaryFolder root;
    // The second value is the name the message must show. It is the last part of the requested
    // folder, so the third case shows "sub" although A1.auren is missing too.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {root / "A1.auren", "A1.auren"},
        {root / "Sessions" / "A1.auren", "A1.auren"},
        {root / "A1.auren" / "sub", "sub"},
    };
    for (const auto& [folder, shown] : cases) {
        SCOPED_TRACE(folder.string());
        // The same situation gives an invalidInput error here, while withFileLock above reports an
        // io error with the system's reason.
        const auto error = errorOf([&] { FileLock::lockInPrivateFolder(folder, "live-hints.json.lock", "live", testsupport::testEnv()); });
        EXPECT_EQ(error, AurenError::invalidInput("The session folder holding " + shown + " is missing."));
        // An empty root also proves that "Sessions" was not made on the way to the refusal.
        EXPECT_TRUE(testsupport::namesIn(root.path()).empty());
    }
    // In an existing session folder the lock is taken, and a folder inside it is made.
    ASSERT_EQ(::mkdir((root / "A2.auren").c_str(), 0700), 0);
    for (const auto& folder : {root / "A2.auren", root / "A2.auren" / "sub"}) {
        // The lock lasts as long as this object, so it is given back at the end of each pass. The
        // lock files stay behind and are checked after the loop.
        const auto held = FileLock::lockInPrivateFolder(folder, "x.lock", "live", testsupport::testEnv());
    }
    EXPECT_TRUE(testsupport::entryExists(root / "A2.auren" / "x.lock"));
    EXPECT_TRUE(testsupport::entryExists(root / "A2.auren" / "sub" / "x.lock"));
}

// Whether the lock file at `file` can be locked at once from an open file of its own.
bool isFree(const std::filesystem::path& file) {
    // A flock belongs to one opening of a file, so a new open conflicts with a held lock even
    // inside the same process. Without O_CREAT a missing file counts as not free.
    const UniqueFD fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // LOCK_NB makes a held lock fail at once instead of waiting. A lock gained here ends when the
    // descriptor closes on return, so the check leaves nothing locked.
    return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// The lock is taken and given back through the lock step of the environment
// passed: an interrupted wait goes on, a failed one runs nothing, and a failed
// unlock still lets the lock go with the close.
TEST(FileLock, TheLockStepDecidesWhetherTheBodyRuns) {
    TemporaryFolder root;
    struct Case {
        const char* name;
        std::vector<int> lockErrors;  // what the lock steps answer before the host's own
        int unlockError;              // 0: the host's unlock
        std::optional<AurenError> error;
    };
    const Case cases[] = {
        {"at once", {}, 0, std::nullopt},
        {"after interruptions", {EINTR, EINTR}, 0, std::nullopt},
        {"refused", {ENOLCK}, 0, AurenError::io("Cannot lock the corrections: " + systemReason(ENOLCK) + ".")},
        {"unlock fails", {}, EIO, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> operations;
        std::size_t answered = 0;
        SystemEnv env;
        env.files.lock = [&](int fd, int operation) {
            operations.push_back(operation);
            const bool unlocking = operation == LOCK_UN;
            // Scripted errors are used up in order, one for each attempt to lock. After the last
            // one the host's lock is really taken.
            if (!unlocking && answered < c.lockErrors.size()) {
                errno = c.lockErrors[answered++];
                return -1;
            }
            // The host's unlock is skipped here, so the lock is truly still held when the step
            // returns. Only closing the descriptor can then free it, which the isFree check after
            // the call confirms.
            if (unlocking && c.unlockError != 0) {
                errno = c.unlockError;
                return -1;
            }
            return FileSteps::systemLock(fd, operation);
        };
        bool ran = false;
        const auto error = errorOf([&] {
            FileLock::withFileLock(root / "corrections.json", env, [&] {
                ran = true;
                // Checked inside the body, the one moment when the lock must be held.
                EXPECT_FALSE(isFree(root / "corrections.json.lock"));
            });
        });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ran, !c.error);
        // Expects one LOCK_EX for each scripted error and one more for the attempt that succeeds.
        // Two EINTR answers give three LOCK_EX and a LOCK_UN, while ENOLCK gives a single LOCK_EX
        // and no unlock.
        std::vector<int> expected(c.lockErrors.size() + (c.error ? 0 : 1), LOCK_EX);
        if (!c.error) expected.push_back(LOCK_UN);
        EXPECT_EQ(operations, expected);
        EXPECT_TRUE(isFree(root / "corrections.json.lock"));
    }

    // A lock held in a private folder is given back through the same step.
    std::vector<int> operations;
    SystemEnv env;
    env.files.lock = [&](int fd, int operation) {
        operations.push_back(operation);
        return FileSteps::systemLock(fd, operation);
    };
    {
        // The enclosing block ends the life of the lock before the recorded operations are
        // compared.
        const auto held = FileLock::lockInPrivateFolder(root / "private", "x.lock", "live", env);
        // The probe calls flock directly and not the replaced step, so it adds nothing to the
        // recorded operations.
        EXPECT_FALSE(isFree(root / "private" / "x.lock"));
    }
    EXPECT_EQ(operations, (std::vector<int>{LOCK_EX, LOCK_UN}));
    EXPECT_TRUE(isFree(root / "private" / "x.lock"));
}

TEST(FileLock, WaitsForTheHolderInAnotherProcess) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    std::atomic<bool> locked{false};
    // Declared outside the block so that the join comes after the holder is gone. Joining inside
    // it would wait for a thread that is itself waiting for the holder.
    std::thread waiter;
    {
        // The holder has to come before the thread, or the waiter could take the lock first.
        const testsupport::LockHolderProcess holder(root / "corrections.json.lock");
        waiter = std::thread([&] {
            CorrectionsFile::update(url, [&](CorrectionList& list) {
                locked = true;
                list.add({"a", "b"});
            }, testsupport::testEnv());
        });
        // The waiter cannot get in while the other process holds the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A slow machine can only make the waiter later, so this check does not fail by chance.
        EXPECT_FALSE(locked.load());
    }
    waiter.join();
    EXPECT_TRUE(locked.load());
    EXPECT_EQ(CorrectionsFile::load(url, testsupport::testEnv()).entries(), (std::vector<Correction>{{"a", "b"}}));
}

TEST(FileLock, TwoThreadsKeepEachOthersChanges) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    std::vector<std::thread> writers;
    // Four threads with five updates each give 20 entries. An update loads the list, changes it
    // and saves it, so without a lock around all of that one thread would overwrite another's
    // entry and the count would fall short.
    for (int writer = 0; writer < 4; ++writer) {
        // The writer number is captured by value because the loop goes on changing its variable
        // while the thread runs.
        writers.emplace_back([&, writer] {
            for (int i = 0; i < 5; ++i) {
                CorrectionsFile::update(url, [&](CorrectionList& list) {
                    // Each text, such as "w2x3", occurs once, so the final count tells whether an
                    // update was lost.
                    list.add({"w" + std::to_string(writer) + "x" + std::to_string(i), "meant"});
                }, testsupport::testEnv());
            }
        });
    }
    for (auto& thread : writers) thread.join();
    EXPECT_EQ(CorrectionsFile::load(url, testsupport::testEnv()).entries().size(), 20u);
}

}  // namespace FileLockTests
}  // namespace auren
