/*
 * Follows a write through its separate stages: prepare puts the bytes in a flushed temporary file
 * in the target's folder, publish renames it over the target, and flushFolder then flushes the
 * folder that holds the name. A staged creation must use publishDurably instead, which joins the
 * last two stages and never replaces an entry. The fault plan records the steps in order and can
 * make one of them fail. The environment holds a pointer to the plan, so each test declares the
 * plan before the staged write that uses it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/StagedWrite.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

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
    // The log names a folder by its canonical path, so the expected key is resolved the same way;
    // a temporary folder reached through a link would not match otherwise.
    const std::string key = AtomicFile::canonicalPath(folder.path());

    FaultPlan plan;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    // The false picks a write that may replace what is there; true makes a creation. The mode 0400
    // is checked on the target after publishing, which shows that the temporary file's mode comes
    // along with the rename.
    StagedWrite staged = StagedWrite::prepare("new", target, 0400, false, env);
    EXPECT_EQ(plan.steps(), std::vector<std::string>{"fsync x.txt"});
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(hasTemporaryFile(folder.path()));

    const UniqueFD replaced = staged.publish();
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(permissionsOf(target), 0400u);
    EXPECT_FALSE(hasTemporaryFile(folder.path()));
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"fsync x.txt", "rename x.txt"}));
    // The log holds changes to a folder: an entry with a name is the rename, and one without a
    // name is the flush of the folder itself. The flush of the file shows up only in the steps.
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{key, "x.txt"}}));
    // The old file is held until its descriptor closes: another inode.
    ASSERT_TRUE(replaced);
    struct stat held {}, now {};
    ASSERT_EQ(::fstat(replaced.get(), &held), 0);
    ASSERT_EQ(::stat(target.c_str(), &now), 0);
    // The comparison is sound because the open descriptor keeps the old inode in use, so its
    // number cannot be given to another file. Its link count is 0 since the rename took its last
    // name away.
    EXPECT_NE(held.st_ino, now.st_ino);
    EXPECT_EQ(held.st_nlink, 0u);

    staged.flushFolder();
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"fsync x.txt", "rename x.txt", "fsync " + folderName + "/"}));
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{key, "x.txt"}, {key, std::nullopt}}));
    // A staged write can be published once; a second call throws, as the temporary file has
    // already become the target.
    EXPECT_TRUE(errorOf([&] { staged.publish(); }));
}

TEST(StagedWrite, PublishingWhereNothingWasHoldsNothing) {
    TemporaryFolder folder;
    StagedWrite staged = StagedWrite::prepare("new", folder / "x.txt", 0600, false, testsupport::testEnv());
    // Replacing is allowed, not required: with no earlier file the publish succeeds and the
    // returned descriptor is empty.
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
        // Steps count from 0 in the order the first test shows: failing at 0 hits the fsync of
        // x.txt, failing at 1 hits its rename. A -1 becomes nullopt, so nothing fails.
        FaultPlan plan(c.failAt >= 0 ? std::optional<int>(c.failAt) : std::nullopt);
        const SystemEnv env = envWithHooks({.faultPlan = &plan});
        // The staged write lives only inside the lambda, so it is destroyed by a normal return or
        // by the exception before the folder is checked for leftovers.
        const auto error = errorOf([&] {
            StagedWrite staged = StagedWrite::prepare("new", target, 0600, false, env);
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

TEST(StagedWrite, AStagedCreationNeverReplacesAndTakesBackAFileWhoseFolderFlushFails) {
    struct Case {
        const char* name;
        const char* existing;  // what is at the target beforehand; nullptr: nothing
        bool failFolderSync;
        const char* message;   // nullptr: no error
        std::optional<std::string> after;  // the target's bytes afterwards; nothing: absent
    };
    const std::vector<Case> cases{
        {"created", nullptr, false, nullptr, "new"},
        {"an entry is there", "old", false, "x.txt already exists and is never replaced.", "old"},
        {"the folder flush fails", nullptr, true, "Cannot save folder {folder}: simulated failure.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto target = folder / "x.txt";
        if (c.existing != nullptr) writeFile(target, c.existing);
        const std::string folderName = folder.path().filename().string();

        FaultPlan plan;
        // The staged write keeps the environment it was prepared with for
        // every later step (preparing flushes only the file).
        const SystemEnv env = envWithHooks({.faultPlan = &plan, .failFolderSync = c.failFolderSync});
        StagedWrite staged = StagedWrite::prepare("new", target, 0600, true, env);
        // The refused publish must not use up the write: in the "created" case publishDurably
        // still succeeds right after it, and the steps show a single rename.
        EXPECT_TRUE(errorOf([&] { staged.publish(); }));  // only with its folder flushed
        const auto error = errorOf([&] { staged.publishDurably(); });
        if (c.message == nullptr) {
            EXPECT_FALSE(error);
            EXPECT_EQ(plan.steps(),
                      (std::vector<std::string>{"fsync x.txt", "rename x.txt", "fsync " + folderName + "/"}));
            EXPECT_EQ(permissionsOf(target), 0600u);
        } else {
            ASSERT_TRUE(error);
            std::string message = c.message;
            // The folder's name is known only at run time, so it takes the place of the 8
            // characters of "{folder}" in the expected text.
            if (const auto at = message.find("{folder}"); at != std::string::npos) message.replace(at, 8, folderName);
            EXPECT_EQ(error->message(), message);
        }
        // When the folder flush fails the file already has its name, so finding nothing here means
        // it was removed again. When an entry was there first, its old bytes must remain.
        if (c.after) {
            EXPECT_EQ(readFile(target), *c.after);
        } else {
            EXPECT_FALSE(entryExists(target));
        }
        EXPECT_FALSE(hasTemporaryFile(folder.path()));
        // This runs after the failures as well, so a failed attempt also uses up the write and
        // cannot be retried on the same object.
        EXPECT_TRUE(errorOf([&] { staged.publishDurably(); }));  // at most once
    }
}

TEST(StagedWrite, FilesPreparedSideBySideKeepTheirOrderAndTheirOwnFailures) {
    TemporaryFolder folder;
    const std::vector<std::string> names{"a.txt", "b.txt", "c.txt", "d.txt"};
    std::vector<AtomicFile::PlannedWrite> planned;
    // Each file's content is its own name, so a result that landed in another file's slot would
    // show when the files are read back.
    for (const auto& name : names) planned.push_back({name, folder / name, 0600});
    for (const auto& failing : std::vector<std::string>{"", "a.txt", "c.txt"}) {
        SCOPED_TRACE("failing: " + failing);
        FaultPlan plan;
        AtomicFile::Hooks hooks{.faultPlan = &plan};
        // The hook returns the errno a call should fail with, or 0 to let it go on. A failed
        // create comes before the flush, so with "c.txt" failing only a, b and d leave an fsync
        // step.
        hooks.failCall = [&](const std::string& call) { return call == "create " + failing ? ENOSPC : 0; };
        const SystemEnv env = envWithHooks(hooks);
        std::vector<AtomicFile::PreparedWrite> prepared = AtomicFile::prepareSideBySide(planned, env);
        ASSERT_EQ(prepared.size(), names.size());
        // The caller's environment went along to every file, on whichever thread.
        std::vector<std::string> expected;
        for (const auto& name : names) {
            if (name != failing) expected.push_back("fsync " + name);
        }
        auto steps = plan.steps();
        // The files may be prepared on several threads, so their steps come in no fixed order. The
        // expected list needs no sorting, as the names are already in alphabetical order.
        std::sort(steps.begin(), steps.end());
        EXPECT_EQ(steps, expected);
        for (std::size_t index = 0; index < names.size(); ++index) {
            SCOPED_TRACE(names[index]);
            auto& file = prepared[index];
            EXPECT_FALSE(entryExists(folder / names[index]));  // nothing published yet
            if (names[index] == failing) {
                EXPECT_FALSE(file.write);
                // A failure is stored in the file's own slot instead of thrown, so the other files
                // are still prepared. The slot at index 2 belongs to c.txt whether or not it
                // failed.
                ASSERT_TRUE(file.error);
                const auto error = errorOf([&] { std::rethrow_exception(file.error); });
                ASSERT_TRUE(error);
                EXPECT_EQ(error->message(), "Cannot create a temporary file for " + failing + ": No space left on device.");
                continue;
            }
            EXPECT_FALSE(file.error);
            ASSERT_TRUE(file.write);
            file.write->publishDurably();
            EXPECT_EQ(readFile(folder / names[index]), names[index]);
        }
        // Dropping the prepared writes first shows that none of them leaves a temporary file. The
        // targets are then removed so that the next round starts empty; removing the one that was
        // never made is no error.
        prepared.clear();
        EXPECT_FALSE(hasTemporaryFile(folder.path()));
        for (const auto& name : names) fs::remove(folder / name);
    }
    EXPECT_TRUE(AtomicFile::prepareSideBySide({}, testsupport::testEnv()).empty());
}

}  // namespace StagedWriteTests
}  // namespace auren
