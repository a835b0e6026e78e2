/*
 * Opens audio chunks in several folders through one `ChunkFileOpener` and reads their first bytes
 * to prove that the right file was reached. A file that is not there gives an empty result, while
 * a symbolic link, as the file or as its folder, makes the opener throw. The same opener serves
 * all the calls, so the order shows that moving between folders or refusing a path does not spoil
 * later opens.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "AurenMeeting/Workspace/Review/Playback/ChunkFileOpener.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ChunkFileOpenerTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// Reads at most 16 bytes from offset 0 with `pread`, which leaves the descriptor's position alone.
// A failed read returns a negative count and gives an empty string.
std::string firstBytes(const UniqueFD& fd) {
    char buffer[16] = {};
    const ssize_t count = ::pread(fd.get(), buffer, sizeof buffer, 0);
    return std::string(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
}

TEST(ChunkFileOpener, OpensEachChunkAsACheckedOpenDoesAcrossFolders) {
    TemporaryFolder temp;
    fs::create_directories(temp / "audio" / "mic");
    fs::create_directories(temp / "audio" / "system");
    testsupport::writeFile(temp / "audio" / "mic" / "1.caf", "mic one");
    testsupport::writeFile(temp / "audio" / "mic" / "2.caf", "mic two");
    testsupport::writeFile(temp / "audio" / "system" / "1.caf", "system one");
    fs::create_symlink(temp / "audio" / "mic" / "1.caf", temp / "audio" / "mic" / "link.caf");
    fs::create_symlink(temp / "audio" / "mic", temp / "audio" / "linked");
    ChunkFileOpener opener(testsupport::testEnv());
    EXPECT_EQ(firstBytes(*opener.open(temp / "audio" / "mic" / "1.caf")), "mic one");
    EXPECT_EQ(firstBytes(*opener.open(temp / "audio" / "mic" / "2.caf")), "mic two");
    // Both folders hold a \"1.caf\", so the differing contents, and the return to \"mic\" next,
    // would reveal a folder kept from the previous call.
    EXPECT_EQ(firstBytes(*opener.open(temp / "audio" / "system" / "1.caf")), "system one");
    EXPECT_EQ(firstBytes(*opener.open(temp / "audio" / "mic" / "1.caf")), "mic one");
    // Absence is an ordinary answer and not an error, whether the file or its whole folder is
    // missing.
    EXPECT_FALSE(opener.open(temp / "audio" / "mic" / "3.caf"));
    EXPECT_FALSE(opener.open(temp / "audio" / "other" / "1.caf"));
    EXPECT_EQ(testsupport::thrownMessage([&] { opener.open(temp / "audio" / "mic" / "link.caf"); }),
              "link.caf is a symbolic link; Murmel reads only regular files.");
    // The last name is a regular file here and only the folder before it is a link, so checking
    // the final name alone would not be enough. The wording of the message is left open.
    EXPECT_FALSE(testsupport::thrownMessage([&] { opener.open(temp / "audio" / "linked" / "1.caf"); }).empty());
    // After a refusal the next chunk still opens.
    EXPECT_EQ(firstBytes(*opener.open(temp / "audio" / "mic" / "2.caf")), "mic two");
}

}  // namespace ChunkFileOpenerTests
}  // namespace auren
