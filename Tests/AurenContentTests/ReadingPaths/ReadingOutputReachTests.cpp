/*
 * Checks the sentence ReadingOutput::unreachableReason gives when the folder of an output file
 * cannot be reached, and the nullopt it gives when nothing stands in the way. The function's
 * questions to the system go through a FolderProbe, so a test can use real temporary folders,
 * replace a single answer, or answer from the tables in PlannedFolders. Expected texts are
 * compared whole, which pins both the wording and the folder that is named. A folder that is
 * merely missing has to stay apart from one that is lost or refused, and several cases sit on that
 * border.
 */
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingOutputReachTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

TEST(ReadingOutputReach, ADriveThatIsNotMountedIsNamedAndAMountedOneIsReachable) {
    TemporaryFolder folder;
    // The canonical path matters because the expectations and the mount lambda compare paths as
    // text; a temporary folder reached through a link would be spelled differently.
    const std::string root = fs::canonical(folder.path()).string();
    fs::create_directories(root + "/media/Stick/Books");
    // With the volumes folder moved to the test's own media folder, the first name below it is the
    // drive: media/Stick/Books/x.m4a yields Stick.
    const ReadingOverrides::Scope volumes({.volumesFolder = root + "/media/"});
    // A folder that exists but is no mount point, and one that is gone.
    EXPECT_EQ(ReadingOutput::unreachableReason(root + "/media/Stick/Books/x.m4a"),
              "the drive or share \u201CStick\u201D is not connected");
    // Backup was never created, so the drive's name has to come from the path and not from a
    // folder on disk.
    EXPECT_EQ(ReadingOutput::unreachableReason(root + "/media/Backup/Books/x.m4a"),
              "the drive or share \u201CBackup\u201D is not connected");
    // Just the mount question is replaced here; the other members keep what a default FolderProbe
    // holds.
    FolderProbe mounted;
    mounted.isMountPoint = [&](const std::string& path) { return path == root + "/media/Stick"; };
    EXPECT_EQ(ReadingOutput::unreachableReason(root + "/media/Stick/Books/x.m4a", mounted), std::nullopt);
    // A link elsewhere that leads onto the drive.
    fs::create_directory_symlink(root + "/media/Stick/Books", root + "/Books");
    // New does not exist, so the link has to be found at Books, further up the path, before the
    // drive behind it can be named.
    EXPECT_EQ(ReadingOutput::unreachableReason(root + "/Books/New/x.m4a"),
              "the drive or share \u201CStick\u201D is not connected");
    EXPECT_EQ(ReadingOutput::unreachableReason(root + "/Books/New/x.m4a", mounted), std::nullopt);
}

TEST(ReadingOutputReach, TheDefaultVolumesFoldersAreTheUsersMediaFolders) {
    const std::vector<std::string> folders = ReadingOutput::volumesFolders();
    // ASSERT stops the test here, since the lines below index both entries.
    ASSERT_EQ(folders.size(), 2u);
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    EXPECT_EQ(folders[0].rfind("/media/", 0), 0u) << folders[0];
    // The second folder is the first with /run in front, so /media/name pairs with
    // /run/media/name.
    EXPECT_EQ(folders[1], "/run" + folders[0]);
}

// A file system of paths told by hand: those in `present` exist, those in
// `failing` fail with their error number, and links lead where `links` says.
struct PlannedFolders {
    std::set<std::string> present;
    std::map<std::string, int> failing;
    std::map<std::string, std::string> links;
    std::set<std::string> automounted;

    // The lambdas hold this object's address and read its tables at call time. The object must
    // outlive the probe, and later changes to the tables show through a probe already handed out.
    FolderProbe probe() const {
        FolderProbe probe;
        probe.stat = [this](const std::string& path) {
            // The answer is an errno value with 0 for success, and a planned failure wins over an
            // entry in present.
            if (const auto failure = failing.find(path); failure != failing.end()) return failure->second;
            return present.contains(path) ? 0 : ENOENT;
        };
        // A present path is its own real path and links are not resolved here, so code under test
        // meets a planned link through linkTarget alone.
        probe.realPath = [this](const std::string& path) -> std::optional<std::string> {
            if (present.contains(path)) return path;
            return std::nullopt;
        };
        probe.isAutomounted = [this](const std::string& path) { return automounted.contains(path); };
        probe.linkTarget = [this](const std::string& path) -> std::optional<std::string> {
            if (const auto link = links.find(path); link != links.end()) return link->second;
            return std::nullopt;
        };
        // Everything counts as mounted, which keeps the unconnected drive reason out of the tests
        // that use this probe.
        probe.isMountPoint = [](const std::string&) { return true; };
        return probe;
    }
};

TEST(ReadingOutputReach, EachWayAFolderCannotBeReachedHasItsReason) {
    // The last case expects the home folder shortened to ~, so the planned paths must start with
    // the HOME of the process running the test.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
    PlannedFolders planned;
    // Missing folders are left out on purpose: /srv/books/new lies below a plain folder and gives
    // no reason, while /net/share/Books lies below an automounted one and counts as a lost share.
    planned.present = {"/", "/net", "/net/share", "/srv", "/srv/books", home};
    planned.automounted = {"/net/share"};
    // The expected sentences name the folder that failed, such as /srv/locked, and not the Books
    // folder below it.
    planned.failing = {{"/srv/locked", EACCES}, {home + "/locked", EACCES}};
    const FolderProbe probe = planned.probe();
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/srv/books/x.m4a", std::nullopt},
        {"/srv/books/new/x.m4a", std::nullopt},
        {"/net/share/Books/x.m4a", "the network share that holds /net/share/Books is not connected"},
        {"/srv/locked/Books/x.m4a", "/srv/locked cannot be reached (Permission denied)"},
        {home + "/locked/Books/x.m4a", "~/locked cannot be reached (Permission denied)"},
    };
    for (const auto& [file, reason] : cases) EXPECT_EQ(ReadingOutput::unreachableReason(file, probe), reason) << file;
}

TEST(ReadingOutputReach, LinksOnTheWayAreFollowedEightTimesAtMost) {
    PlannedFolders planned;
    planned.present = {"/", "/net", "/net/share"};
    planned.automounted = {"/net/share"};
    // /l0 -> /l1 -> ... -> /l<n> -> /net/share/Books (relative at the end).
    const auto chain = [&](int count) {
        // Without clearing, links from the earlier, shorter chain would remain in the map beside
        // the new ones.
        planned.links.clear();
        // The loop makes count links and the line after it one more: chain(7) gives /l0 to /l6
        // here, then /l7, eight in all.
        for (int index = 0; index < count; ++index)
            planned.links["/l" + std::to_string(index)] = "/l" + std::to_string(index + 1);
        // The target has no leading slash, so it must be resolved against the folder holding the
        // link, here the root, to give /net/share/Books.
        planned.links["/l" + std::to_string(count)] = "net/share/Books";
    };
    chain(7);  // eight links
    EXPECT_EQ(ReadingOutput::unreachableReason("/l0/x.m4a", planned.probe()),
              "the network share that holds /net/share/Books is not connected");
    chain(8);  // nine links: the last is not followed
    // Running out of links is not reported as a fault of its own; the answer is simply no reason.
    EXPECT_EQ(ReadingOutput::unreachableReason("/l0/x.m4a", planned.probe()), std::nullopt);
}

TEST(ReadingOutputReach, TheHostsFoldersAreReachableOrSimplyMissing) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    // No probe is passed from here on, so these answers come from the real file system.
    EXPECT_EQ(ReadingOutput::unreachableReason(root + "/x.m4a"), std::nullopt);
    EXPECT_EQ(ReadingOutput::unreachableReason(root + "/missing/deeper/x.m4a"), std::nullopt);
    testsupport::writeFile(root + "/file", "x");
    // A regular file standing where the folder should be gives no reason either; this check
    // reports unreachable places, not unusable ones.
    EXPECT_EQ(ReadingOutput::unreachableReason(root + "/file/x.m4a"), std::nullopt);
}

}  // namespace ReadingOutputReachTests
}  // namespace auren
