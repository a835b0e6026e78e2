/*
 * Checks how AtomicFile walks a path folder by folder: how it splits the path, which links it
 * refuses, which folders it makes, and how it lists and identifies entries. Folders whose names
 * end in .auren are session folders and follow stricter rules: they are not created, may not be
 * links, and can be pinned to an open descriptor. Fault plans and counters passed in the
 * environment record the order of opens and flushes and can make one step fail. The results are
 * checked on disk with plain filesystem calls.
 */
#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace FolderChainTests {

using namespace auren::testsupport;
using Entry = FaultPlan::LogEntry;

TEST(FolderChain, CanonicalComponentsDropEmptyAndDotComponents) {
    // The root stays as a component of its own, while doubled slashes, "." and a trailing slash
    // disappear.
    EXPECT_EQ(AtomicFile::canonicalComponents("/var//x/./y/"), (std::vector<std::string>{"/", "var", "x", "y"}));
    EXPECT_EQ(AtomicFile::canonicalComponents("/"), (std::vector<std::string>{"/"}));
    // Linux has no /private alias: the component is kept.
    EXPECT_EQ(AtomicFile::canonicalComponents("/private/var/x"),
              (std::vector<std::string>{"/", "private", "var", "x"}));
    // A ".." is kept and not resolved by text, since behind a link it may lead somewhere else.
    // Opening such a path is refused in the next test.
    EXPECT_EQ(AtomicFile::canonicalPath("/a/../b"), "/a/../b");
}

TEST(FolderChain, BadFolderPathsAreRefused) {
    EXPECT_EQ(errorOf([] { AtomicFile::openFolder("", false, testEnv()); }),
              AurenError::invalidInput("Folder path must be a file URL."));
    // The path would lead to a real folder, so the refusal is for the ".." itself.
    EXPECT_EQ(errorOf([] { AtomicFile::openFolder("/tmp/../etc", false, testEnv()); }),
              AurenError::invalidInput("Invalid folder path."));
    const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Takes ownership of the descriptor, so it stays open through the loop and is closed at the
    // end of the test.
    UniqueFD owned(root);
    // This overload starts from an open folder and takes ready-made names. Each must be one plain
    // component: "a/b" would go down two levels in a single step, and a link in the middle could
    // pass unnoticed.
    for (const std::string bad : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(errorOf([&] { AtomicFile::openFolder({bad}, root, "/", {.env = testEnv()}); }),
                  AurenError::invalidInput("Invalid folder path."))
            << bad;
    }
}

TEST(FolderChain, ASymbolicLinkWhereAFolderIsExpectedIsRefused) {
    TemporaryFolder folder;
    fs::create_directories(folder / "real" / "inner");
    fs::create_directory(folder / "s.auren");
    // The link leads to a folder that really has "inner", so the second case would succeed if the
    // link were followed.
    fs::create_directory_symlink(folder / "real", folder / "s.auren" / "audio");
    fs::create_directory_symlink(folder / "real", folder / "link");
    writeFile(folder / "file", "");

    // The name is the component that the error must point to, which is not always the direct
    // parent of the file.
    struct Case {
        fs::path path;
        std::string name;
    };
    const std::vector<Case> cases = {
        {folder / "link" / "x.json", "link"},                        // last folder of the path
        {folder / "s.auren" / "audio" / "inner" / "x.json", "audio"},  // inside a session folder
        {folder / "file" / "x.json", "file"},                        // a file, not a folder
    };
    for (const auto& c : cases) {
        const auto error = errorOf([&] { AtomicFile::write("x", c.path, 0600, testsupport::testEnv()); });
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(*error, AurenError::invalidInput(c.name + " must be a folder, not a file or a symbolic link."));
    }
    // Looks at the link's target to show that nothing was written through it before the refusal.
    EXPECT_FALSE(entryExists(folder / "real" / "x.json"));
    EXPECT_FALSE(entryExists(folder / "real" / "inner" / "x.json"));
}

TEST(FolderChain, ASymbolicLinkSessionFolderIsRefusedButALinkAboveItIsFollowed) {
    TemporaryFolder folder;
    fs::create_directories(folder / "real" / "s.auren");
    fs::create_directory_symlink(folder / "real" / "s.auren", folder / "linked.auren");
    fs::create_directory_symlink(folder / "real", folder / "above");

    // The session folder must be a real folder, even though this link leads to a valid one.
    EXPECT_EQ(errorOf([&] { AtomicFile::write("x", folder / "linked.auren" / "m.json", 0600,
                                              testsupport::testEnv()); }),
              AurenError::invalidInput("linked.auren must be a folder, not a file or a symbolic link."));
    // Here the link stands above the session folder, where links are allowed, and the file arrives
    // in the real folder.
    AtomicFile::write("x", folder / "above" / "s.auren" / "m.json", 0600, testsupport::testEnv());
    EXPECT_EQ(readFile(folder / "real" / "s.auren" / "m.json"), "x");
}

TEST(FolderChain, NothingIsCreatedInsideAMissingSessionFolder) {
    TemporaryFolder folder;
    // Creation is asked for, yet the result is empty. The same situation makes
    // ensurePrivateDirectory throw, with the last folder of the path named in its message.
    EXPECT_FALSE(AtomicFile::openFolder(folder / "gone.auren" / "audio" / "mic", true, testEnv()));
    EXPECT_EQ(errorOf([&] { AtomicFile::ensurePrivateDirectory(folder / "gone.auren" / "speakers", testEnv()); }),
              AurenError::invalidInput("The session folder holding speakers is missing."));
    // Nor the session folder itself, nor the folders above it.
    EXPECT_FALSE(AtomicFile::openFolder(folder / "gone.auren", true, testEnv()));
    // "Sessions" is an ordinary name that could be made, but it must not be left behind when the
    // session folder below it is missing. The empty root checked further down confirms it.
    EXPECT_FALSE(AtomicFile::openFolder(folder / "Sessions" / "gone.auren", true, testEnv()));
    EXPECT_EQ(errorOf([&] { AtomicFile::ensurePrivateDirectory(folder / "gone.auren", testEnv()); }),
              AurenError::invalidInput("The session folder holding gone.auren is missing."));
    EXPECT_TRUE(namesIn(folder.path()).empty());

    // Inside an existing one, missing folders are made.
    fs::create_directory(folder / "s.auren");
    AtomicFile::ensurePrivateDirectory(folder / "s.auren" / "audio" / "mic", testEnv());
    EXPECT_TRUE(fs::is_directory(folder / "s.auren" / "audio" / "mic"));
}

TEST(FolderChain, DeepCreationMakesEveryFolderPrivateAndDurable) {
    TemporaryFolder folder;
    FaultPlan plan;
    FileSyncCounter counter;
    std::vector<std::string> announced;
    // Without umask bits, the 0700 checked at the end is the mode the code asked for.
    UmaskScope mask(0);
    const SystemEnv env = testsupport::envWithHooks(
        {.faultPlan = &plan,
         .fileSyncCounter = &counter,
         .beforeFolderCreate = [&](const fs::path& p) { announced.push_back(p.filename()); }});
    auto fd = AtomicFile::openFolder(folder / "a" / "b" / "c", true, env);
    ASSERT_TRUE(fd);
    EXPECT_EQ(announced, (std::vector<std::string>{"a", "b", "c"}));
    // The log holds canonical paths, so the expected entries have to be built from the canonical
    // form of the temporary folder.
    const std::string base = AtomicFile::canonicalPath(folder.path());
    // Each level gives two entries: the new name in its parent, then the parent without a name,
    // which is its flush. The entry of "a" is thus flushed before "b" is made inside it, so a
    // crash cannot leave a deeper folder recorded below one that was lost.
    EXPECT_EQ(plan.log(), (std::vector<Entry>{{base, "a"},
                                              {base, std::nullopt},
                                              {base + "/a", "b"},
                                              {base + "/a", std::nullopt},
                                              {base + "/a/b", "c"},
                                              {base + "/a/b", std::nullopt}}));
    // Each folder that received a new entry is flushed once. Nothing was made inside "c", so the
    // log shows no flush for it.
    EXPECT_EQ(counter.count(folder.path().filename().string() + "/"), 1);
    EXPECT_EQ(counter.count("a/"), 1);
    EXPECT_EQ(counter.count("b/"), 1);
    for (const auto& p : {folder / "a", folder / "a" / "b", folder / "a" / "b" / "c"}) {
        EXPECT_EQ(permissionsOf(p), 0700u);
    }
}

TEST(FolderChain, AFolderThatCannotBeMadeDurableIsDiscarded) {
    TemporaryFolder folder;
    const std::string folderName = folder.path().filename().string();
    // Steps: "open a/", then the flush of the parent, which fails.
    FaultPlan plan(std::optional<int>(1));
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    EXPECT_EQ(errorOf([&] { AtomicFile::ensurePrivateDirectory(folder / "a", env); }),
              AurenError::io("Cannot save folder " + folderName + ": Input/output error."));
    // After the failed flush the new folder is removed and the parent flushed again, so that the
    // removal is recorded as well. Step 1 counts from zero: "open a/" is step 0.
    EXPECT_EQ(plan.steps(),
              (std::vector<std::string>{"open a/", "fsync " + folderName + "/", "unlink a", "fsync " + folderName + "/"}));
    EXPECT_FALSE(entryExists(folder / "a"));
}

TEST(FolderChain, PinsKeepPathsOnThePinnedFolder) {
    TemporaryFolder folder;
    fs::create_directory(folder / "s.auren");
    auto fd = AtomicFile::openFolder(folder / "s.auren", false, testEnv());
    ASSERT_TRUE(fd);

    // From here on, the path of the session folder stands for this descriptor, whatever the disk
    // holds at that path.
    auto pin = AtomicFile::pinSessionFolder(fd->get(), folder / "s.auren");
    // A second pin for the same path is refused while the first is held, even with the same
    // descriptor.
    EXPECT_EQ(errorOf([&] { AtomicFile::pinSessionFolder(fd->get(), folder / "s.auren"); }),
              AurenError::invalidInput("The session folder s.auren is already pinned."));
    // The path decides: the descriptor is that of a session folder, but the temporary folder's
    // name is not a session name.
    EXPECT_EQ(errorOf([&] { AtomicFile::pinSessionFolder(fd->get(), folder.path()); }),
              AurenError::invalidInput("Only a session folder can be pinned."));

    // The folder moves away and another takes its name: paths still reach the pinned one.
    fs::rename(folder / "s.auren", folder / "moved.auren");
    fs::create_directory(folder / "s.auren");
    // The path now names the new folder on disk, but the write goes through the pinned descriptor
    // and so lands in the moved one.
    AtomicFile::write("pinned", folder / "s.auren" / "m.json", 0600, testsupport::testEnv());
    EXPECT_EQ(readFile(folder / "moved.auren" / "m.json"), "pinned");
    EXPECT_FALSE(entryExists(folder / "s.auren" / "m.json"));

    pin.release();
    // Releasing frees the name for a new pin. The descriptor still belongs to the moved folder,
    // while the path names the new one.
    auto again = AtomicFile::pinSessionFolder(fd->get(), folder / "s.auren");
    pin.release();  // an old pin never ends the newer one
    // A refusal here shows that the second release of the old pin left the newer one in place.
    EXPECT_EQ(errorOf([&] { AtomicFile::pinSessionFolder(fd->get(), folder / "s.auren"); }),
              AurenError::invalidInput("The session folder s.auren is already pinned."));
    again.release();
    // With no pin left, the path is looked up on disk again and reaches the new folder.
    AtomicFile::write("by path", folder / "s.auren" / "m.json", 0600, testsupport::testEnv());
    EXPECT_EQ(readFile(folder / "s.auren" / "m.json"), "by path");
}

TEST(FolderChain, ListingAndEntryTypesNeverFollowLinks) {
    TemporaryFolder folder;
    // A missing folder gives no list at all, while an empty folder gives a list without entries.
    // Callers can tell the two apart.
    EXPECT_FALSE(AtomicFile::listFolder(folder / "missing", testEnv()));
    fs::create_directory(folder / "empty");
    EXPECT_EQ(AtomicFile::listFolder(folder / "empty", testEnv()), std::vector<AtomicFile::FolderEntry>{});

    writeFile(folder / "file", "");
    fs::create_directory_symlink(folder / "empty", folder / "link");
    // The byte 0xff cannot occur in UTF-8. The listing shows it as the replacement character
    // U+FFFD, which is the bytes EF BF BD.
    writeFile(folder / std::string("bad\xff"), "");
    auto listed = *AtomicFile::listFolder(folder.path(), testEnv());
    // The system returns folder entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(listed, (std::vector<AtomicFile::FolderEntry>{{"bad\xEF\xBF\xBD", S_IFREG},
                                                            {"empty", S_IFDIR},
                                                            {"file", S_IFREG},
                                                            {"link", S_IFLNK}}));

    // The link leads to a folder, so S_IFLNK proves that the entry itself was examined.
    EXPECT_EQ(AtomicFile::entryType(folder / "link", testEnv()), std::optional<std::uint16_t>(S_IFLNK));
    EXPECT_EQ(AtomicFile::entryType(folder / "file", testEnv()), std::optional<std::uint16_t>(S_IFREG));
    EXPECT_EQ(AtomicFile::entryType(folder / "missing", testEnv()), std::nullopt);
    // A missing parent gives the same empty answer as a missing entry, not an error.
    EXPECT_EQ(AtomicFile::entryType(folder / "missing" / "x", testEnv()), std::nullopt);
}

TEST(FolderChain, IdentityNamesTheEntryNotItsTarget) {
    TemporaryFolder folder;
    writeFile(folder / "file", "");
    fs::create_symlink(folder / "file", folder / "link");
    auto fd = AtomicFile::openFolder(folder.path(), false, testEnv());
    ASSERT_TRUE(fd);
    // Both are filled by lstat, so the link is described by its own inode and not by that of the
    // file it leads to.
    struct stat file {}, link {};
    ::lstat((folder / "file").c_str(), &file);
    ::lstat((folder / "link").c_str(), &link);
    EXPECT_EQ(AtomicFile::identity("file", fd->get()), FileIdentity(file));
    EXPECT_EQ(AtomicFile::identity("link", fd->get()), FileIdentity(link));
    EXPECT_EQ(AtomicFile::identity("missing", fd->get()), std::nullopt);
    // An open folder and its entry in the parent must give the same identity. The result of
    // openParent lives to the end of this statement, so its descriptor stays open during the
    // lookup.
    EXPECT_EQ(FileIdentity::of(fd->get()), AtomicFile::identity(folder.path().filename(), AtomicFile::openParent(folder.path(), testEnv()).fd.get()));
}

}  // namespace FolderChainTests
}  // namespace auren
