/*
 * Checks the sweep that deletes old temporary folders, using real folders whose modification times
 * are set against a fixed present. The first sweep meets entries that each differ from a removable
 * one in a single respect, such as age, kind or name; later sweeps try another owner and a missing
 * folder. Both the returned names and what is left on disk are compared.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenSynthesis/NaturalVoices/NaturalVoiceTemporaries.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace NaturalVoiceTemporariesTests {

namespace fs = std::filesystem;

const Date sweepTestNow = dateFromUnixSeconds(1'800'000'000);

// Makes `path` (a folder unless `file`) with its modification time `age` before now.
void sweepTestPlant(const fs::path& path, std::chrono::seconds age, bool file = false) {
    if (file) {
        testsupport::writeFile(path, "x");
    } else {
        fs::create_directory(path);
        testsupport::writeFile(path / "inside.wav", "x");
    }
    // Set last, because writing inside.wav into the folder would move its modification time to the
    // real present.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>((sweepTestNow - age).time_since_epoch());
    const timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(NaturalVoiceTemporaries, SweepRemovesOnlyOurOldFoldersAndNeverFollowsALink) {
    using namespace std::chrono_literals;
    testsupport::TemporaryFolder folder;
    const auto twoDays = std::chrono::seconds(2 * 86400);
    sweepTestPlant(folder / "auren-natural-old", twoDays);
    sweepTestPlant(folder / "auren-preview-old", twoDays);
    sweepTestPlant(folder / "auren-check-recent", 3600s);
    sweepTestPlant(folder / "auren-fallback-file", twoDays, true);
    sweepTestPlant(folder / "unrelated-old", twoDays);
    // The age limit is exclusive: 86400 seconds is kept, while the two-day folders at 172800
    // seconds go.
    sweepTestPlant(folder / "auren-natural-exactly", 86400s);
    // A link with our prefix to an old folder of ours: the link stays, and so does its target.
    sweepTestPlant(folder / "target-old", twoDays);
    fs::create_directory_symlink(folder / "target-old", folder / "auren-natural-x");

    EXPECT_EQ(NaturalVoiceTemporaries::sweep(folder.path(), sweepTestNow, testsupport::testEnv()),
              (std::vector<std::string>{"auren-natural-old", "auren-preview-old"}));
    for (const char* kept : {"auren-check-recent", "auren-fallback-file", "unrelated-old", "auren-natural-exactly",
                             "target-old/inside.wav"}) {
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(folder / "auren-natural-x"));
    EXPECT_FALSE(fs::exists(folder / "auren-natural-old"));
    EXPECT_FALSE(fs::exists(folder / "auren-preview-old"));

    // Someone else's folder stays.
    sweepTestPlant(folder / "auren-check-theirs", twoDays);
    SystemEnv env = SystemEnv::system();
    // The folder really belongs to the user running the test. Reporting a user id one higher makes
    // it look like someone else's.
    env.effectiveUser = [] { return static_cast<uid_t>(::geteuid() + 1); };
    EXPECT_TRUE(NaturalVoiceTemporaries::sweep(folder.path(), sweepTestNow, env).empty());
    EXPECT_TRUE(fs::exists(folder / "auren-check-theirs"));

    // A folder that does not exist gives an empty result, not an error.
    EXPECT_TRUE(NaturalVoiceTemporaries::sweep(folder / "missing", sweepTestNow, testsupport::testEnv()).empty());
}

}  // namespace NaturalVoiceTemporariesTests
}  // namespace auren
