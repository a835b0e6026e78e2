#include <gtest/gtest.h>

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
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace FileLockTests {

using testsupport::errorOf;
using testsupport::TemporaryFolder;

TEST(FileLock, LockFileIsNamedAfterTheFile) {
    TemporaryFolder root;
    const testsupport::UmaskScope umask(0);
    FileLock::withFileLock(root / "live-hints.json", [] {});
    EXPECT_EQ(testsupport::namesIn(root.path()), std::vector<std::string>{"live-hints.json.lock"});
    EXPECT_EQ(testsupport::permissionsOf(root / "live-hints.json.lock"), 0600u);
}

TEST(FileLock, ALinkAtTheLockFileIsRefused) {
    TemporaryFolder root;
    testsupport::writeFile(root / "target", "keep");
    ASSERT_EQ(::symlink("target", (root / "corrections.json.lock").c_str()), 0);
    const auto error = errorOf([&] { CorrectionsFile::update(root / "corrections.json", [](CorrectionList&) {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::io);
    EXPECT_EQ(error->message(), "Cannot open the corrections lock: Too many levels of symbolic links.");
    EXPECT_EQ(testsupport::readFile(root / "target"), "keep");
    struct stat status {};
    ASSERT_EQ(::lstat((root / "corrections.json.lock").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(FileLock, AMissingSessionFolderIsNeverRecreated) {
    TemporaryFolder root;
    for (const auto& url : {root / "Sessions" / "A1.auren" / "live-hints.json",
                            root / "Sessions" / "A1.auren" / "sub" / "live-hints.json"}) {
        SCOPED_TRACE(url.string());
        bool ran = false;
        const auto error = errorOf([&] { FileLock::withFileLock(url, [&] { ran = true; }); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::io);
        EXPECT_EQ(error->message(), "Cannot open the corrections lock: No such file or directory.");
        EXPECT_FALSE(ran);
        EXPECT_FALSE(testsupport::entryExists(root / "Sessions" / "A1.auren"));
    }
    // An existing session folder is used as it is.
    ASSERT_EQ(::mkdir((root / "A2.auren").c_str(), 0700), 0);
    FileLock::withFileLock(root / "A2.auren" / "live-hints.json", [] {});
    EXPECT_TRUE(testsupport::entryExists(root / "A2.auren" / "live-hints.json.lock"));
}

TEST(FileLock, LockingInAMissingSessionFolderNeverMakesIt) {
    TemporaryFolder root;
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {root / "A1.auren", "A1.auren"},
        {root / "Sessions" / "A1.auren", "A1.auren"},
        {root / "A1.auren" / "sub", "sub"},
    };
    for (const auto& [folder, shown] : cases) {
        SCOPED_TRACE(folder.string());
        const auto error = errorOf([&] { FileLock::lockInPrivateFolder(folder, "live-hints.json.lock", "live"); });
        EXPECT_EQ(error, AurenError::invalidInput("The session folder holding " + shown + " is missing."));
        EXPECT_TRUE(testsupport::namesIn(root.path()).empty());
    }
    // In an existing session folder the lock is taken, and a folder inside it is made.
    ASSERT_EQ(::mkdir((root / "A2.auren").c_str(), 0700), 0);
    for (const auto& folder : {root / "A2.auren", root / "A2.auren" / "sub"}) {
        const auto held = FileLock::lockInPrivateFolder(folder, "x.lock", "live");
    }
    EXPECT_TRUE(testsupport::entryExists(root / "A2.auren" / "x.lock"));
    EXPECT_TRUE(testsupport::entryExists(root / "A2.auren" / "sub" / "x.lock"));
}

TEST(FileLock, WaitsForTheHolderInAnotherProcess) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    std::atomic<bool> locked{false};
    std::thread waiter;
    {
        const testsupport::LockHolderProcess holder(root / "corrections.json.lock");
        waiter = std::thread([&] {
            CorrectionsFile::update(url, [&](CorrectionList& list) {
                locked = true;
                list.add({"a", "b"});
            });
        });
        // The waiter cannot get in while the other process holds the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(locked.load());
    }
    waiter.join();
    EXPECT_TRUE(locked.load());
    EXPECT_EQ(CorrectionsFile::load(url).entries(), (std::vector<Correction>{{"a", "b"}}));
}

TEST(FileLock, TwoThreadsKeepEachOthersChanges) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&, writer] {
            for (int i = 0; i < 5; ++i) {
                CorrectionsFile::update(url, [&](CorrectionList& list) {
                    list.add({"w" + std::to_string(writer) + "x" + std::to_string(i), "meant"});
                });
            }
        });
    }
    for (auto& thread : writers) thread.join();
    EXPECT_EQ(CorrectionsFile::load(url).entries().size(), 20u);
}

}  // namespace FileLockTests
}  // namespace auren
