/*
 * Checks how SessionCatalog measures a session folder: its total bytes, the share below derived/,
 * and a stamp that has to move whenever the tree does. The tests build real trees in a
 * TemporaryFolder, measure them, change something on disk and measure again. The later tests
 * gather folder listings with a first walk and hand them to a second one, by descriptor or by
 * path, holding its answer to that of a plain measurement. Order matters there: the listings must
 * come from before the change, and from a walk dated well after the folders were made, or no
 * folder is kept in them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogSteps.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SessionFolderSizesTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// Truncating means the file ends up exactly `count` bytes long, whatever it held before. Writing
// over an existing file changes that file but adds no entry to its folder, so the folder's own
// times stay put; the kept-listing cases depend on this.
void writeBytes(const fs::path& file, std::size_t count) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << std::string(count, 'x');
}

// "d1/d2/.../d<levels>" below `folder`.
fs::path nested(const fs::path& folder, int levels) {
    // Only builds the path and creates nothing on disk: nested("deep", 2) is deep/d1/d2, and 0
    // levels gives back `folder` itself.
    fs::path path = folder;
    for (int level = 1; level <= levels; ++level) path /= "d" + std::to_string(level);
    return path;
}

// A small session tree: a manifest, audio two levels down, derived/ files.
fs::path sessionTree(const fs::path& root) {
    // The sizes are chosen so that sums can be told apart: 100 + 1000 + 300 + 20 = 1420 bytes in
    // all, of which 300 + 20 = 320 lie below derived/. Tests that expect totals break if a size
    // here changes.
    const fs::path session = root / "s.auren";
    writeBytes(session / "manifest.json", 100);
    writeBytes(session / "audio" / "mic" / "c1.caf", 1000);
    writeBytes(session / "derived" / "render" / "mic.caf", 300);
    writeBytes(session / "derived" / "mask.bin", 20);
    return session;
}

TEST(SessionFolderSizes, countsRegularFilesAndDerivedSeparately) {
    TemporaryFolder root;
    const fs::path session = sessionTree(root.path());
    const FolderSizes before = SessionCatalog::sizes(session);
    // Derived bytes are a part of the total, not an addition to it: 1420 already includes the 320.
    EXPECT_EQ(before.bytes, 1420);
    EXPECT_EQ(before.derived, 320);
    ASSERT_TRUE(before.stamp);
    EXPECT_EQ(SessionCatalog::sizes(session), before) << "an unchanged tree gives the same stamp";

    // mask.bin goes from 20 to 70 bytes, so both totals must rise by the same 50: 1420 to 1470 and
    // 320 to 370.
    writeBytes(session / "derived" / "mask.bin", 70);
    const FolderSizes after = SessionCatalog::sizes(session);
    EXPECT_EQ(after.bytes, 1470);
    EXPECT_EQ(after.derived, 370);
    EXPECT_NE(after.stamp, before.stamp);
}

TEST(SessionFolderSizes, everyChangeInTheTreeChangesTheStamp) {
    const fs::path deepFile = nested("deep", 15) / "leaf.bin";  // 17 levels below the session
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> change;
    };
    // Several cases leave the total bytes alone, so the stamp cannot be a mere function of the
    // sizes: a rename, new times, other permissions, a link.
    const Case cases[] = {
        {"add a top file", [](const fs::path& s) { writeBytes(s / "new.json", 1); }},
        {"add a nested file", [](const fs::path& s) { writeBytes(s / "audio" / "mic" / "c2.caf", 1); }},
        {"remove a file", [](const fs::path& s) { fs::remove(s / "audio" / "mic" / "c1.caf"); }},
        {"rename a file", [](const fs::path& s) { fs::rename(s / "manifest.json", s / "manifest.old"); }},
        {"replace a file by rename",
         [](const fs::path& s) {
             // Same name and same 100 bytes as the manifest it replaces; what differs is the file
             // behind the name and its times.
             writeBytes(s / "tmp", 100);
             fs::rename(s / "tmp", s / "manifest.json");
         }},
        {"grow a file", [](const fs::path& s) { writeBytes(s / "derived" / "mask.bin", 21); }},
        {"rewrite with a new modification time",
         [](const fs::path& s) {
             // The first entry is the access time, the second the modification time, here with 5
             // nanoseconds. The size stays at 1000 bytes.
             const timespec times[2] = {{1, 0}, {1'000'000, 5}};
             // A failing ASSERT leaves only this lambda, not the test, which goes on to compare
             // the stamps and reports the case a second time.
             ASSERT_EQ(::utimensat(AT_FDCWD, (s / "audio" / "mic" / "c1.caf").c_str(), times, 0), 0);
         }},
        {"change permissions", [](const fs::path& s) { ::chmod((s / "manifest.json").c_str(), 0640); }},
        {"add a symbolic link", [](const fs::path& s) { fs::create_symlink("/nowhere", s / "link"); }},
        {"rewrite a file 17 levels down", [deepFile](const fs::path& s) { writeBytes(s / deepFile, 9); }},
    };
    for (const auto& testCase : cases) {
        TemporaryFolder root;
        const fs::path session = sessionTree(root.path());
        // The starting state has to differ from what the changes produce. leaf.bin begins at 4
        // bytes and is rewritten with 9, and the manifest's mode is set outright because a umask
        // of 027 would create it as 0640, which would turn the permissions case into no change at
        // all.
        writeBytes(session / deepFile, 4);
        ::chmod((session / "manifest.json").c_str(), 0600);
        const auto before = SessionCatalog::sizes(session).stamp;
        testCase.change(session);
        const auto after = SessionCatalog::sizes(session).stamp;
        // Both stamps are dereferenced next, so a missing one must end the test here.
        ASSERT_TRUE(before && after) << testCase.label;
        EXPECT_NE(*after, *before) << testCase.label;
    }
}

TEST(SessionFolderSizes, walkStopsOpeningFoldersAtTheDepthLimit) {
    TemporaryFolder root;
    const fs::path session = root / "s.auren";
    // d16 is the deepest folder whose entries are read. Its file adds 7 bytes, while the 50 bytes
    // inside d17 stay out, so the total is 7 and not 57.
    const fs::path lastOpened = nested(session, 16);
    writeBytes(lastOpened / "counted.bin", 7);               // 17 levels down: still counted
    writeBytes(lastOpened / "d17" / "not-counted.bin", 50);  // inside a folder 17 levels down
    const FolderSizes sizes = SessionCatalog::sizes(session);
    EXPECT_EQ(sizes.bytes, 7);
    ASSERT_TRUE(sizes.stamp);

    // The folder 17 levels down is hashed: replacing it by a file of the
    // same name changes the stamp.
    fs::remove_all(lastOpened / "d17");
    // An empty file adds no bytes, so the total would stay at 7 and only the kind of entry named
    // d17 tells the two trees apart.
    writeBytes(lastOpened / "d17", 0);
    EXPECT_NE(SessionCatalog::sizes(session).stamp, sizes.stamp);
}

TEST(SessionFolderSizes, symbolicLinksAreHashedNeverFollowedOrCounted) {
    TemporaryFolder root;
    const fs::path session = sessionTree(root.path());
    // The 5000 bytes lie beside the session, not in it. If the three links below were followed,
    // the total would rise from 1420 to 16420 and derived from 320 to 5320.
    writeBytes(root / "outside" / "big.bin", 5000);
    const FolderSizes plain = SessionCatalog::sizes(session);
    fs::create_symlink(root / "outside" / "big.bin", session / "file-link");
    fs::create_symlink(root / "outside", session / "folder-link");
    fs::create_symlink(root / "outside", session / "derived" / "folder-link");
    const FolderSizes linked = SessionCatalog::sizes(session);
    EXPECT_EQ(linked.bytes, plain.bytes);
    EXPECT_EQ(linked.derived, plain.derived);
    EXPECT_NE(linked.stamp, plain.stamp);

    // A derived/ that is itself a link is not followed either.
    fs::remove_all(session / "derived");
    // Following this link would report the 5000 bytes of big.bin as derived; not following it
    // leaves 0.
    fs::create_symlink(root / "outside", session / "derived");
    EXPECT_EQ(SessionCatalog::sizes(session).derived, 0);
}

TEST(SessionFolderSizes, folderThatCannotBeOpenedHasNoSizesAndNoStamp) {
    TemporaryFolder root;
    const fs::path session = sessionTree(root.path());
    writeBytes(root / "plain-file.auren", 10);
    // The link leads to a real session of 1420 bytes, so an answer with sizes in it would show
    // that the session folder itself was reached through a link.
    fs::create_symlink(session, root / "link.auren");
    for (const fs::path& folder : {root / "missing.auren", root / "plain-file.auren", root / "link.auren"}) {
        // Asked twice, so that a failed first measurement cannot leave anything behind that alters
        // the second answer.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(SessionCatalog::sizes(folder), FolderSizes{}) << folder << " attempt " << attempt;
        }
    }
}

TEST(SessionFolderSizes, unreadableDescriptorFeedsItsDepthAndIsClosed) {
    // A descriptor that is not a directory: fdopendir fails, the walk gives
    // 0, still closes it, and the stamp depends on the depth it was given.
    TemporaryFolder root;
    writeBytes(root / "file", 3);
    FolderStampHasher first;
    FolderStampHasher second;
    // These stay plain integers because treeBytes closes the descriptor it is given; an owning
    // UniqueFD here would close the same number a second time.
    const int a = ::open((root / "file").c_str(), O_RDONLY | O_CLOEXEC);
    const int b = ::open((root / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(SessionCatalog::treeBytes(a, 0, first), 0);
    EXPECT_EQ(SessionCatalog::treeBytes(b, 1, second), 0);
    // Both hashers saw the same unreadable file, so only the depths 0 and 1 can make their results
    // differ.
    EXPECT_NE(first.finish(), second.finish());
    // Nothing may be opened between the walks and these checks: the system hands out the lowest
    // free number, and a new descriptor could make a closed one look open.
    EXPECT_EQ(::fcntl(a, F_GETFD), -1) << "the walk closes the descriptor it was handed";
    EXPECT_EQ(::fcntl(b, F_GETFD), -1);
}

// A walk of `session` that keeps listings, begun an hour from now so that
// every folder a test just made counts as settled.
SessionCatalog::Steps::FolderWalk warmWalk(const fs::path& session, const FolderListings* previous) {
    const UniqueFD folder(::open(session.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat own {};
    // An ASSERT needs a function that returns void, so a failed setup throws instead, which the
    // test framework reports as a failure of the running test.
    if (!folder || ::fstat(folder.get(), &own) != 0) throw std::runtime_error("cannot open the session");
    const Date later = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()) +
                       std::chrono::hours(1);
    // Unlike treeBytes, this walk is lent the descriptor: `folder` still owns it and closes it on
    // return. A null `previous` means there are no listings to build on.
    return SessionCatalog::Steps::walkFolder(folder.get(), later, &own, previous);
}

// The same walk from the listings alone, by path from the session's parent,
// as a listing of a warm cache walks a finished session.
std::optional<FolderSizes> keptWalk(const fs::path& session, const FolderListings& previous) {
    const UniqueFD parent(::open(session.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) throw std::runtime_error("cannot open the session's parent");
    const Date later = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()) +
                       std::chrono::hours(1);
    // The session is passed by name and not opened here, so the walk itself has to find out what
    // that name now stands for.
    return SessionCatalog::Steps::walkKeptFolder(parent.get(), session.filename().string(), later, previous);
}

// Each case walks four ways: cold to gather listings, warm over the unchanged tree, then warm and
// by path after the change, both with the listings from before it. Stale listings must not hide
// the change, and the warm sizes must equal those of a full measurement.
TEST(SessionFolderSizes, keptListingsSpareReadingFoldersButMissNoChange) {
    const fs::path deepFile = nested("deep", 15) / "leaf.bin";  // 17 levels below the session
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> change;
        bool foldersStay = false;  // every folder keeps its own times
    };
    // Most of these leave every folder's own times as they were: only the
    // entries themselves tell.
    const Case cases[] = {
        {"grow a file", [](const fs::path& s) { writeBytes(s / "audio" / "mic" / "c1.caf", 1001); }, true},
        {"grow a top file", [](const fs::path& s) { writeBytes(s / "manifest.json", 101); }, true},
        {"rewrite with a new modification time",
         [](const fs::path& s) {
             const timespec times[2] = {{1, 0}, {1'000'000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (s / "derived" / "mask.bin").c_str(), times, 0), 0);
         },
         true},
        {"change permissions", [](const fs::path& s) { ::chmod((s / "manifest.json").c_str(), 0640); }, true},
        {"rewrite a file 17 levels down", [deepFile](const fs::path& s) { writeBytes(s / deepFile, 9); }, true},
        {"add a nested file", [](const fs::path& s) { writeBytes(s / "audio" / "mic" / "c2.caf", 1); }},
        {"remove a file", [](const fs::path& s) { fs::remove(s / "derived" / "render" / "mic.caf"); }},
        {"rename a file", [](const fs::path& s) { fs::rename(s / "manifest.json", s / "manifest.old"); }},
        {"replace a file by rename",
         [](const fs::path& s) {
             // The temporary file lies in audio/, not in mic/, so the rename alters two folders:
             // one loses an entry and the other has one replaced.
             writeBytes(s / "audio" / "tmp", 100);
             fs::rename(s / "audio" / "tmp", s / "audio" / "mic" / "c1.caf");
         }},
        {"replace a folder by another",
         [](const fs::path& s) {
             // The new folder holds a file of the same name and size as the old one, so mic/ looks
             // alike from its names and sizes and only its identity and times differ.
             writeBytes(s / "other" / "c1.caf", 1000);
             fs::rename(s / "audio" / "mic", s / "old-mic");
             fs::rename(s / "other", s / "audio" / "mic");
         }},
        {"replace a folder by a link to it",
         [](const fs::path& s) {
             // The link leads to the very same files, so a walk that followed it would find audio/
             // unchanged.
             fs::rename(s / "audio", s / "moved");
             fs::create_symlink(s / "moved", s / "audio");
         }},
    };
    for (const auto& testCase : cases) {
        TemporaryFolder root;
        const fs::path session = sessionTree(root.path());
        writeBytes(session / deepFile, 4);
        ::chmod((session / "manifest.json").c_str(), 0600);
        const auto first = warmWalk(session, nullptr);
        ASSERT_TRUE(first.listings) << testCase.label;
        EXPECT_EQ(first.sizes, SessionCatalog::sizes(session)) << testCase.label;
        const auto again = warmWalk(session, first.listings.get());
        EXPECT_EQ(again.sizes, first.sizes) << testCase.label;
        // Missing listings mean that the walk had nothing new to keep, which is how the test sees
        // that the earlier ones were enough.
        EXPECT_FALSE(again.listings) << testCase.label << ": an unchanged tree reads no folder";
        EXPECT_EQ(keptWalk(session, *first.listings), first.sizes) << testCase.label << ": by path";

        testCase.change(session);
        const auto changed = warmWalk(session, first.listings.get());
        EXPECT_NE(changed.sizes.stamp, first.sizes.stamp) << testCase.label;
        EXPECT_EQ(changed.sizes, SessionCatalog::sizes(session)) << testCase.label << ": as a walk without listings";
        // By path, a changed folder sends the walk back to reading; any other
        // change is seen as by the walk above.
        const auto byPath = keptWalk(session, *first.listings);
        // A file rewritten in place leaves its folder's times alone, so the walk by path answers;
        // an added, removed or renamed entry moves them, and the walk gives no value.
        EXPECT_EQ(byPath.has_value(), testCase.foldersStay) << testCase.label;
        if (byPath) EXPECT_EQ(*byPath, changed.sizes) << testCase.label << ": by path";
    }
}

TEST(SessionFolderSizes, walkByPathRefusesASessionFolderReplacedByALinkToIt) {
    // Through the link every entry is the same as before: only the session
    // folder itself tells.
    TemporaryFolder root;
    const fs::path session = sessionTree(root.path());
    const auto first = warmWalk(session, nullptr);
    ASSERT_TRUE(first.listings);
    // Shows first that the walk by path accepts these listings, so that the refusal below can only
    // come from the swap.
    ASSERT_EQ(keptWalk(session, *first.listings), first.sizes);
    fs::rename(session, root.path() / "moved.auren");
    fs::create_symlink(root.path() / "moved.auren", session);
    EXPECT_EQ(keptWalk(session, *first.listings), std::nullopt);
}

TEST(SessionFolderSizes, foldersChangedJustBeforeTheWalkKeepNoListing) {
    // Their own times may not move again for a change made in the same
    // tick of the file system's clock.
    TemporaryFolder root;
    const fs::path session = sessionTree(root.path());
    const UniqueFD folder(::open(session.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat own {};
    ASSERT_TRUE(folder && ::fstat(folder.get(), &own) == 0);
    const auto walk = SessionCatalog::Steps::walkFolder(
        folder.get(), std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()), &own, nullptr);
    // Listings that exist but hold no folder differ from missing ones: the folders were read, yet
    // none was settled enough to keep. The one thing unlike warmWalk is the time passed in, now
    // instead of an hour ahead, and the sizes must be right all the same.
    ASSERT_TRUE(walk.listings);
    EXPECT_TRUE(walk.listings->directories().empty());
    EXPECT_EQ(walk.sizes, SessionCatalog::sizes(session));
}

}  // namespace SessionFolderSizesTests
}  // namespace auren
