#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SessionFolderReading.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionFolderReadingTests {

using namespace auren::testsupport;

// A session folder "s.auren" with a file and a folder inside, opened.
struct ReadFolder {
    TemporaryFolder root;
    fs::path session = root / "s.auren";
    std::optional<UniqueFD> fd;

    ReadFolder() {
        fs::create_directories(session / "speakers");
        writeFile(session / "m.json", "read");
        writeFile(session / "speakers" / "h.json", "read inside");
        fd = AtomicFile::openFolder(session, false, testEnv());
    }
};

std::optional<std::string> readingTestRead(const fs::path& path) {
    return AtomicFile::readIfPresent(path, 100, testEnv());
}

// While the thread reads the folder, its paths into it reach the folder it
// opened, in whatever form they are written, even after the folder moved
// and another took its name; another thread's paths, and this thread's once
// the reading ends, reach what the paths name now.
TEST(SessionFolderReading, TheThreadsPathsReachTheFolderItOpened) {
    ReadFolder folder;
    ASSERT_TRUE(folder.fd);
    const fs::path& session = folder.session;
    {
        const SessionFolderReading reading(folder.fd->get(), session);
        ASSERT_TRUE(reading.active());
        fs::rename(session, folder.root / "moved.auren");
        fs::create_directories(session / "speakers");
        writeFile(session / "m.json", "now");
        writeFile(session / "speakers" / "h.json", "now inside");

        for (const fs::path& path : {session / "m.json", fs::path(session.string() + "//m.json"),
                                     session / "." / "m.json", fs::path(session.string() + "/") / "m.json"}) {
            EXPECT_EQ(readingTestRead(path), "read") << path;
        }
        EXPECT_EQ(readingTestRead(session / "speakers" / "h.json"), "read inside");
        EXPECT_EQ(readingTestRead(session / "speakers" / "." / "h.json"), "read inside");
        const auto inside = AtomicFile::openFolder(session / "speakers", false, testEnv());
        ASSERT_TRUE(inside);
        EXPECT_EQ(AtomicFile::readIfPresent(inside->get(), "h.json", 100, testEnv()), "read inside");
        EXPECT_EQ(AtomicFile::entryType(folder.root / "moved.auren" / "m.json", testEnv()), S_IFREG);
        fs::remove(folder.root / "moved.auren" / "m.json");
        EXPECT_EQ(AtomicFile::entryType(session / "m.json", testEnv()), std::nullopt);
        EXPECT_EQ(readingTestRead(session / "m.json"), std::nullopt);

        std::optional<std::string> elsewhere;
        std::thread other([&] { elsewhere = readingTestRead(session / "m.json"); });
        other.join();
        EXPECT_EQ(elsewhere, "now");

        // A thread reads one folder at a time: a second reading does nothing.
        const SessionFolderReading second(folder.fd->get(), session);
        EXPECT_FALSE(second.active());
        EXPECT_EQ(readingTestRead(session / "speakers" / "h.json"), "read inside");
    }
    EXPECT_EQ(readingTestRead(session / "m.json"), "now");
    EXPECT_EQ(readingTestRead(session / "speakers" / "h.json"), "now inside");
}

// What a path cannot reach or may not name fails in the same words with the
// reading as without it.
TEST(SessionFolderReading, APathThatFailsFailsAlike) {
    ReadFolder folder;
    ASSERT_TRUE(folder.fd);
    const fs::path& session = folder.session;
    fs::create_directory_symlink(session / "speakers", session / "link");
    fs::create_symlink(session / "m.json", session / "file-link");
    fs::create_directory(session / "folder.json");
    const std::vector<fs::path> paths{session / "missing.json",       session / "gone" / "h.json",
                                      session / "link" / "h.json",    session / "file-link",
                                      session / "folder.json",        session / ".." / "s.auren" / "m.json",
                                      session / "speakers" / "x" / "y", session / "m.json" / "x"};
    std::vector<std::optional<AurenError>> without;
    std::vector<std::optional<std::uint16_t>> typesWithout;
    for (const auto& path : paths) {
        without.push_back(errorOf([&] { (void)readingTestRead(path); }));
        typesWithout.push_back(AtomicFile::entryTypeIfKnown(path, testEnv()));
    }
    const SessionFolderReading reading(folder.fd->get(), session);
    ASSERT_TRUE(reading.active());
    for (std::size_t index = 0; index < paths.size(); ++index) {
        EXPECT_EQ(errorOf([&] { (void)readingTestRead(paths[index]); }), without[index]) << paths[index];
        EXPECT_EQ(AtomicFile::entryTypeIfKnown(paths[index], testEnv()), typesWithout[index]) << paths[index];
    }
}

// Only a session folder is read this way; any other folder's paths are
// opened as usual.
TEST(SessionFolderReading, OnlyASessionFolderIsRead) {
    TemporaryFolder root;
    const auto fd = AtomicFile::openFolder(root.path(), false, testEnv());
    ASSERT_TRUE(fd);
    for (const fs::path& url : {root.path(), fs::path(), fs::path("/")}) {
        const SessionFolderReading reading(fd->get(), url);
        EXPECT_FALSE(reading.active()) << url;
    }
    const SessionFolderReading closed(-1, root / "s.auren");
    EXPECT_FALSE(closed.active());
}

}  // namespace SessionFolderReadingTests
}  // namespace auren
