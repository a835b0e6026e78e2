/*
 * Deletes folder trees in two ways. removeTree takes the path as a list of names below a base
 * folder and removes what the last one names; removeOpenFolder empties a folder through its open
 * descriptor, then removes its name from the parent if that name still leads to the same folder.
 * Both return true when the entry was removed and false when there was nothing of theirs to
 * remove. The fault plan's log shows the order of removals and folder flushes.
 */
#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TreeRemovalTests {

using namespace auren::testsupport;
using Entry = FaultPlan::LogEntry;

TEST(TreeRemoval, RemovesAWholeTreeWithoutFollowingLinks) {
    TemporaryFolder folder;
    fs::create_directories(folder / "s" / "audio" / "mic");
    writeFile(folder / "s" / "audio" / "mic" / "0001.caf", "a");
    fs::create_directory(folder / "outside");
    writeFile(folder / "outside" / "keep", "k");
    // The link sits inside the tree and points out of it, so following it while deleting would
    // take "keep" along.
    fs::create_directory_symlink(folder / "outside", folder / "s" / "audio" / "link");

    FaultPlan plan;
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    EXPECT_TRUE(AtomicFile::removeTree({"s", "audio"}, folder.path(), env));
    EXPECT_EQ(namesIn(folder / "s"), std::vector<std::string>{});
    EXPECT_EQ(readFile(folder / "outside" / "keep"), "k");
    const std::string s = AtomicFile::canonicalPath(folder / "s");
    // The log holds the removal of "audio" from s and then the flush of s, which must come after
    // it to make the removal last. What was inside "audio" gets no entries.
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{s, "audio"}, {s, std::nullopt}}));

    // A tree that is already gone, or whose leading folder never existed, gives false and no
    // error, so a removal can be repeated.
    EXPECT_FALSE(AtomicFile::removeTree({"s", "audio"}, folder.path(), env));
    EXPECT_FALSE(AtomicFile::removeTree({"none", "b"}, folder.path(), env));
}

TEST(TreeRemoval, ALinkAsTheLastComponentIsRemovedAsALink) {
    TemporaryFolder folder;
    fs::create_directory(folder / "target");
    writeFile(folder / "target" / "keep", "k");
    fs::create_directory_symlink(folder / "target", folder / "link");
    // The link is the thing to delete here: its own name goes, and the folder it points to keeps
    // its file.
    EXPECT_TRUE(AtomicFile::removeTree({"link"}, folder.path(), testEnv()));
    EXPECT_EQ(readFile(folder / "target" / "keep"), "k");
    EXPECT_FALSE(entryExists(folder / "link"));

    fs::create_directory_symlink(folder / "target", folder / "lead");
    // A link before the last name is refused, since going through it would delete a file in the
    // folder it points to.
    EXPECT_EQ(errorOf([&] { AtomicFile::removeTree({"lead", "keep"}, folder.path(), testEnv()); }),
              AurenError::invalidInput("lead must be a folder, not a file or a symbolic link."));
    EXPECT_EQ(readFile(folder / "target" / "keep"), "k");
}

TEST(TreeRemoval, BadPathsAreRefused) {
    TemporaryFolder folder;
    fs::create_directory(folder / "a");
    // Each component must be a single plain name. "a/b" would hide two steps in one name, and "a"
    // followed by ".." would lead back to the base folder.
    for (const std::vector<std::string>& components :
         std::vector<std::vector<std::string>>{{}, {""}, {"."}, {".."}, {"a/b"}, {"a", ".."}}) {
        EXPECT_EQ(errorOf([&] { AtomicFile::removeTree(components, folder.path(), testEnv()); }),
                  AurenError::invalidInput("Invalid path to delete."));
    }
    // The folder "a" exists, so removing it by way of a refused path would show here.
    EXPECT_TRUE(entryExists(folder / "a"));
    // A missing base folder is an error, unlike a missing name below it, which only gives false.
    EXPECT_EQ(errorOf([&] { AtomicFile::removeTree({"a"}, folder / "missing", testEnv()); }),
              AurenError::io("Cannot open folder missing: No such file or directory."));
}

TEST(TreeRemoval, OpenFolderIsEmptiedInByteOrderWithTheLockLast) {
    TemporaryFolder folder;
    const fs::path staging = folder / "staging.auren";
    fs::create_directory(staging);
    for (const std::string name : {"b", ".import.lock", "a", "\xc3\xa9", "Z"}) writeFile(staging / name, "");
    // A folder with a file inside shows that nested folders are emptied as well; only "audio"
    // itself appears in the log.
    fs::create_directory(staging / "audio");
    writeFile(staging / "audio" / "x.caf", "");

    auto parent = AtomicFile::openFolder(folder.path(), false, testEnv());
    auto open = AtomicFile::openFolder(staging, false, testEnv());
    ASSERT_TRUE(parent && open);
    FaultPlan plan;
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    // The listed names are kept until everything else in the folder is gone, so the lock file is
    // there during the rest of the emptying. "not-there" matches nothing and is passed over
    // without an error or a log entry. The folder is flushed before its name is removed from the
    // parent, and the parent is flushed last.
    EXPECT_TRUE(AtomicFile::removeOpenFolder(open->get(), "staging.auren", parent->get(), folder.path(),
                                             {".import.lock", "not-there"}, env));
    const std::string s = AtomicFile::canonicalPath(staging);
    const std::string p = AtomicFile::canonicalPath(folder.path());
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{s, "\xc3\xa9"},
                                              {s, "Z"},
                                              {s, "a"},
                                              {s, "audio"},
                                              {s, "b"},
                                              {s, ".import.lock"},
                                              {s, std::nullopt},
                                              {p, "staging.auren"},
                                              {p, std::nullopt}}));
    EXPECT_FALSE(entryExists(staging));
}

TEST(TreeRemoval, AnOpenFolderWhoseNameNowNamesAnotherEntryIsOnlyEmptied) {
    TemporaryFolder folder;
    fs::create_directory(folder / "staging");
    writeFile(folder / "staging" / "x", "");
    auto parent = AtomicFile::openFolder(folder.path(), false, testEnv());
    auto open = AtomicFile::openFolder(folder / "staging", false, testEnv());
    // The descriptor follows the folder to its new name, while "staging" now leads to a different
    // folder.
    fs::rename(folder / "staging", folder / "moved");
    fs::create_directory(folder / "staging");
    writeFile(folder / "staging" / "other", "");
    // The contents are deleted through the descriptor, so "moved" is emptied. The name is left
    // alone because it leads to another folder, and the result is false because no folder was
    // removed.
    EXPECT_FALSE(AtomicFile::removeOpenFolder(open->get(), "staging", parent->get(), folder.path(), {}, testEnv()));
    EXPECT_EQ(namesIn(folder / "moved"), std::vector<std::string>{});
    EXPECT_EQ(namesIn(folder / "staging"), std::vector<std::string>{"other"});
    EXPECT_EQ(errorOf([&] {
                  // The name must be a plain one, as in removeTree, and gives the same error; ".."
                  // would lead out of the parent.
                  AtomicFile::removeOpenFolder(open->get(), "..", parent->get(), folder.path(), {}, testEnv());
              }),
              AurenError::invalidInput("Invalid path to delete."));
}

}  // namespace TreeRemovalTests
}  // namespace auren
