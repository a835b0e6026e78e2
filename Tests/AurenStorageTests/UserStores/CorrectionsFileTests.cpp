#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "AurenCore/Vocabulary/CorrectionListJSON.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenStorage/Files/FileLock.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

using testsupport::errorOf;
using testsupport::TemporaryFolder;

TEST(CorrectionsFile, MissingFileIsTheEmptyListAndNothingIsCreated) {
    TemporaryFolder root;
    const auto url = root / "support" / "corrections.json";
    EXPECT_EQ(CorrectionsFile::load(url), CorrectionList());
    EXPECT_FALSE(CorrectionsFile::load(url).reviewTaught());
    EXPECT_FALSE(testsupport::entryExists(root / "support"));

    // An update that changes nothing makes the folder and the lock file only.
    const auto updated = CorrectionsFile::update(url, [](CorrectionList&) { return 3; });
    EXPECT_EQ(updated.result, 3);
    EXPECT_EQ(updated.list, CorrectionList());
    EXPECT_TRUE(testsupport::entryExists(root / "support" / "corrections.json.lock"));
    EXPECT_FALSE(testsupport::entryExists(url));
}

TEST(CorrectionsFile, UpdateSavesTheChangedListWithSlashesEscaped) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    const auto updated = CorrectionsFile::update(url, [](CorrectionList& list) { list.add({"and/or", "or"}); });
    EXPECT_EQ(updated.list.entries(), (std::vector<Correction>{{"and/or", "or"}}));
    EXPECT_EQ(testsupport::readFile(url), CorrectionListJSON::fileText(updated.list));
    EXPECT_NE(testsupport::readFile(url).find("and\\/or"), std::string::npos);
    EXPECT_EQ(CorrectionsFile::load(url), updated.list);

    // A second change sees the first.
    CorrectionsFile::update(url, [](CorrectionList& list) { list.add({"teh", "the"}); });
    EXPECT_EQ(CorrectionsFile::load(url).entries().size(), 2u);
}

TEST(CorrectionsFile, DamagedFileStopsTheUpdateBeforeTheBody) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    testsupport::writeFile(url, R"({"entries": [{"heard": 1}]})");
    bool ran = false;
    const auto error = errorOf([&] { CorrectionsFile::update(url, [&](CorrectionList&) { ran = true; }); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    EXPECT_EQ(error->message().rfind("corrections.json is damaged or was not written by Murmel (", 0), 0u)
        << error->message();
    EXPECT_FALSE(ran);
    EXPECT_EQ(testsupport::readFile(url), R"({"entries": [{"heard": 1}]})");
}

TEST(CorrectionsFile, FailedBodyWritesNothingAndReleasesTheLock) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    EXPECT_THROW(CorrectionsFile::update(url,
                                         [](CorrectionList& list) {
                                             list.add({"a", "b"});
                                             throw std::runtime_error("no");
                                         }),
                 std::runtime_error);
    EXPECT_FALSE(testsupport::entryExists(url));
    EXPECT_EQ(FileLock::withFileLock(url, [] { return 1; }), 1);
}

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

TEST(CorrectionsFile, DefaultLocationIsInTheSupportFolder) {
    ::setenv("AUREN_SUPPORT_DIR", "/srv/auren-support", 1);
    EXPECT_EQ(CorrectionsFile::defaultURL(), std::filesystem::path("/srv/auren-support/corrections.json"));
    ::unsetenv("AUREN_SUPPORT_DIR");
}

}  // namespace
}  // namespace auren
