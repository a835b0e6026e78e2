/*
 * Moves files and folders into a trash made of two folders: "files" holds the entries and "info"
 * holds one .trashinfo for each entry moved in. moveInto finds a name that is free, leaves the
 * info beside the entry and returns where the entry went. volumeTrash and topDirectory deal with
 * the other question, which trash belongs to a volume and where that volume begins. The tests pass
 * a fixed date and run in temporary folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/Trash.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TrashTests {

using namespace auren::testsupport;
using namespace std::chrono;

// Gives 2024-05-01 12:03:04 in local time. tm_year counts from 1900 and tm_mon from 0, so 4 is
// May.
Date noon() {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 1;
    local.tm_hour = 12;
    local.tm_min = 3;
    local.tm_sec = 4;
    // With -1 mktime works out itself whether summer time applies; a fixed 0 could shift the hour
    // in zones that have it.
    local.tm_isdst = -1;
    return time_point_cast<Date::duration>(system_clock::from_time_t(std::mktime(&local)));
}

TEST(Trash, InfoHoldsTheEncodedPathAndTheLocalDate) {
    // Slashes and letters stay as they are, the space becomes %20 and the percent sign %25, and
    // the two UTF-8 bytes of the accented letter are encoded one by one. The date is local on both
    // sides, so the text is the same in every time zone.
    EXPECT_EQ(Trash::trashInfo("/home/ada/Meetings/Q1 plan%\xC3\xA9.auren", noon()),
              "[Trash Info]\nPath=/home/ada/Meetings/Q1%20plan%25%C3%A9.auren\nDeletionDate=2024-05-01T12:03:04\n");
}

TEST(Trash, NamesTakenInTheTrashGetANumber) {
    TemporaryFolder root;
    const auto trash = root / "Trash";
    // The three moves give X.auren, X.2.auren and X.3.auren: numbers start at 2 and go before the
    // extension. The manifest holds the round, so X.3.auren must contain "2".
    for (int i = 0; i < 3; ++i) {
        fs::create_directories(root / "X.auren");
        writeFile(root / "X.auren/manifest.json", std::to_string(i));
        Trash::moveInto(root / "X.auren", trash, "/original/X.auren", noon(), testsupport::testEnv());
    }
    // A file left without its info keeps its name too.
    writeFile(trash / "files/notes", "orphan");
    writeFile(root / "notes", "new");
    // There is no notes.trashinfo, so the info folder alone would show the name as free. Without
    // an extension the number goes at the end.
    const auto placed = Trash::moveInto(root / "notes", trash, "notes", noon(), testsupport::testEnv());
    EXPECT_EQ(placed, trash / "files/notes.2");

    EXPECT_EQ(namesIn(trash / "files"), (std::vector<std::string>{"X.2.auren", "X.3.auren", "X.auren", "notes", "notes.2"}));
    EXPECT_EQ(namesIn(trash / "info"), (std::vector<std::string>{"X.2.auren.trashinfo", "X.3.auren.trashinfo",
                                                                 "X.auren.trashinfo", "notes.2.trashinfo"}));
    EXPECT_EQ(readFile(trash / "files/X.3.auren/manifest.json"), "2");
    EXPECT_EQ(readFile(trash / "files/notes"), "orphan");
    EXPECT_EQ(permissionsOf(trash), 0700u);
    EXPECT_EQ(permissionsOf(trash / "info/notes.2.trashinfo"), 0600u);
}

TEST(Trash, AFolderMovesInWithItsInfoWhereTheFileSystemHasNoExclusiveRename) {
    // As on NFS, where renameat2 refuses RENAME_NOREPLACE: a folder cannot be
    // hard-linked instead.
    for (const bool noExclusiveRename : {false, true}) {
        TemporaryFolder root;
        const auto trash = root / "Trash";
        // Left without its info, an empty folder is what a plain rename would replace.
        fs::create_directories(trash / "files/X.auren");
        fs::create_directories(root / "X.auren");
        writeFile(root / "X.auren/manifest.json", "{}");
        const SystemEnv env = testsupport::envWithHooks({.exclusiveRenameUnsupported = noExclusiveRename});

        EXPECT_EQ(Trash::moveInto(root / "X.auren", trash, "/original/X.auren", noon(), env), trash / "files/X.2.auren")
            << noExclusiveRename;
        EXPECT_FALSE(entryExists(root / "X.auren")) << noExclusiveRename;
        EXPECT_EQ(readFile(trash / "files/X.2.auren/manifest.json"), "{}") << noExclusiveRename;
        // Had the moved folder replaced the empty one, its manifest would be found here.
        EXPECT_TRUE(namesIn(trash / "files/X.auren").empty()) << noExclusiveRename;
        // Trying the taken name X.auren must leave no info file behind, only the one for the name
        // that was used.
        EXPECT_EQ(namesIn(trash / "info"), std::vector<std::string>{"X.2.auren.trashinfo"}) << noExclusiveRename;
    }
}

TEST(Trash, AFailedMoveLeavesNoInfoBehind) {
    TemporaryFolder root;
    const auto trash = root / "Trash";
    // The source does not exist, so the move fails. The end of the message is the reason for the
    // failure, so only its start is compared.
    const auto error = errorOf([&] { Trash::moveInto(root / "missing", trash, "/missing", noon(), testsupport::testEnv()); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(std::string(error->what()).starts_with("Cannot move missing to the Trash: ")) << error->what();
    EXPECT_TRUE(namesIn(trash / "info").empty());
}

TEST(Trash, AVolumeTrashIsTheUsersOwnFolder) {
    TemporaryFolder top;
    const uid_t user = ::getuid();
    const std::string uid = std::to_string(user);
    EXPECT_EQ(Trash::volumeTrash(top.path(), user, testsupport::testEnv()), top / (".Trash-" + uid));
    EXPECT_EQ(permissionsOf(top / (".Trash-" + uid)), 0700u);

    // An administrator's .Trash counts only with the sticky bit.
    fs::create_directory(top / ".Trash");
    // A newly created .Trash has no sticky bit, so the answer is still the user's own .Trash-
    // folder.
    EXPECT_EQ(Trash::volumeTrash(top.path(), user, testsupport::testEnv()), top / (".Trash-" + uid));
    ::chmod((top / ".Trash").c_str(), 01777);
    // Mode 01777 is the sticky bit plus full access for everyone. The user's trash is then a
    // folder inside, named by the user id.
    EXPECT_EQ(Trash::volumeTrash(top.path(), user, testsupport::testEnv()), top / ".Trash" / uid);

    // A link in the place of the user's trash is refused.
    TemporaryFolder other;
    // The link leads to a real folder, so a check that followed it would accept it.
    fs::create_directory_symlink(other.path(), other / (".Trash-" + uid));
    EXPECT_TRUE(errorOf([&] { Trash::volumeTrash(other.path(), user, testsupport::testEnv()); }));
}

TEST(Trash, TheTopDirectoryIsOnTheSameDevice) {
    TemporaryFolder root;
    fs::create_directories(root / "a/b");
    const auto top = Trash::topDirectory(root / "a/b");
    struct stat entry {}, atTop {};
    ASSERT_EQ(::stat((root / "a/b").c_str(), &entry), 0);
    ASSERT_EQ(::stat(top.c_str(), &atTop), 0);
    EXPECT_EQ(entry.st_dev, atTop.st_dev);
    // The temporary folder may be reached through links, so the path is resolved before it is
    // compared with the top.
    EXPECT_TRUE(fs::canonical(root / "a/b").string().starts_with(top.string()));
    // The folder above must be on another device, which shows that the search went up as far as it
    // could. The root is its own parent, so it has nothing to compare with.
    if (top != "/") {
        struct stat above {};
        ASSERT_EQ(::stat(top.parent_path().c_str(), &above), 0);
        EXPECT_NE(above.st_dev, atTop.st_dev);
    }
}

}  // namespace TrashTests
}  // namespace auren
