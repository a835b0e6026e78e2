#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/StagedWrite.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace StagedWriteTests {

using namespace auren::testsupport;
using AtomicFile::StagedWrite;
using Entry = FaultPlan::LogEntry;

TEST(StagedWrite, PreparesAFlushedTemporaryFileAndPublishesItWithoutFlushingTheFolder) {
    TemporaryFolder folder;
    const auto target = folder / "x.txt";
    writeFile(target, "old");
    const std::string folderName = folder.path().filename().string();
    const std::string key = AtomicFile::canonicalPath(folder.path());

    FaultPlan plan;
    const AtomicFile::HookScope scope({.faultPlan = &plan});
    StagedWrite staged = StagedWrite::prepare("new", target, 0400);
    EXPECT_EQ(plan.steps(), std::vector<std::string>{"fsync x.txt"});
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(hasTemporaryFile(folder.path()));

    const UniqueFD replaced = staged.publish();
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(permissionsOf(target), 0400u);
    EXPECT_FALSE(hasTemporaryFile(folder.path()));
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"fsync x.txt", "rename x.txt"}));
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{key, "x.txt"}}));
    // The old file is held until its descriptor closes: another inode.
    ASSERT_TRUE(replaced);
    struct stat held {}, now {};
    ASSERT_EQ(::fstat(replaced.get(), &held), 0);
    ASSERT_EQ(::stat(target.c_str(), &now), 0);
    EXPECT_NE(held.st_ino, now.st_ino);
    EXPECT_EQ(held.st_nlink, 0u);

    staged.flushFolder();
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"fsync x.txt", "rename x.txt", "fsync " + folderName + "/"}));
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{key, "x.txt"}, {key, std::nullopt}}));
    EXPECT_TRUE(errorOf([&] { staged.publish(); }));
}

TEST(StagedWrite, PublishingWhereNothingWasHoldsNothing) {
    TemporaryFolder folder;
    StagedWrite staged = StagedWrite::prepare("new", folder / "x.txt", 0600);
    EXPECT_FALSE(staged.publish());
    EXPECT_EQ(readFile(folder / "x.txt"), "new");
    EXPECT_EQ(permissionsOf(folder / "x.txt"), 0600u);
}

TEST(StagedWrite, WhatIsNeverPublishedLeavesNoTrace) {
    struct Case {
        const char* name;
        int failAt;                // the fault plan's step that fails; -1: none
        const char* message;       // nullptr: no error
        bool publish;
    };
    const std::vector<Case> cases{
        {"dropped before publishing", -1, nullptr, false},
        {"flush fails", 0, "Cannot save x.txt: Input/output error.", false},
        {"rename fails", 1, "Cannot publish x.txt: Input/output error.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto target = folder / "x.txt";
        writeFile(target, "old");
        FaultPlan plan(c.failAt >= 0 ? std::optional<int>(c.failAt) : std::nullopt);
        const AtomicFile::HookScope scope({.faultPlan = &plan});
        const auto error = errorOf([&] {
            StagedWrite staged = StagedWrite::prepare("new", target, 0600);
            StagedWrite moved = std::move(staged);  // the temporary file goes with the move, once
            if (c.publish) moved.publish();
        });
        if (c.message == nullptr) {
            EXPECT_FALSE(error);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), c.message);
        }
        EXPECT_EQ(readFile(target), "old");
        EXPECT_FALSE(hasTemporaryFile(folder.path()));
    }
}

}  // namespace StagedWriteTests
}  // namespace auren
