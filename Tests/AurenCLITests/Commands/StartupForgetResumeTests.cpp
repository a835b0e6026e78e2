#include "AurenCLI/Commands/StartupForgetResume.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace StartupForgetResumeTests {

namespace fs = std::filesystem;
using namespace testsupport;

class StartupForgetResumeTest : public ::testing::Test {
protected:
    // The tool's own environment with its folders in this test's folder.
    std::map<std::string, std::string> overrides() const {
        return {{"HOME", folder.path().string()},
                {"XDG_DATA_HOME", (folder / "data").string()},
                {"XDG_CONFIG_HOME", (folder / "config").string()},
                {"XDG_STATE_HOME", (folder / "state").string()},
                {"XDG_CACHE_HOME", (folder / "cache").string()},
                {"XDG_RUNTIME_DIR", (folder / "runtime").string()},
                {"TMPDIR", (folder / "tmp").string()}};
    }
    Environment environment() const {
        Environment merged = processEnvironment();
        for (const auto& [key, value] : overrides()) merged[key] = value;
        return merged;
    }

    TemporaryFolder folder;
};

// A forget journal that cannot be read makes the resume fail: the note shows
// whether the tool tried, and the command still runs after it.
TEST_F(StartupForgetResumeTest, ResumesBeforePeopleSpeakersAndSessionCommandsOnly) {
    for (const char* name : {"data", "config", "state", "cache", "runtime", "tmp"}) fs::create_directories(folder / name);
    ::chmod((folder / "runtime").c_str(), 0700);
    const fs::path speakers = AurenPaths::speakerProfiles(environment());
    fs::create_directories(speakers / "forget-journal.jsonl");

    struct Case {
        std::vector<std::string> arguments;
        bool resumes;
    };
    const std::vector<Case> cases{
        {{"people"}, true},
        {{"speakers", "list"}, true},
        {{"session", "clean-audio", "x"}, true},
        {{"session", "echo-label-stats", "a", "b"}, false},
        {{"session", "clean-audio", "x", "--dry-run"}, false},
        {{"transcribe"}, false},
    };
    for (const Case& c : cases) {
        const ToolRun run = runMurmel(c.arguments, overrides());
        const auto lines = linesOf(run.err);
        const bool noted = !lines.empty() && lines.front().rfind("Note: ", 0) == 0;
        EXPECT_EQ(noted, c.resumes) << c.arguments.front() << ": " << run.err;
        // The command itself still ran: the tree refused or answered it.
        EXPECT_NE(run.status, -1) << run.err;
        EXPECT_GT(lines.size() + linesOf(run.out).size(), noted ? 1U : 0U) << run.err;
    }
}

// A temporary folder that cannot be used only leaves the renders where they
// are: the forgets are still resumed, and only their failure is noted.
TEST_F(StartupForgetResumeTest, AnUnusableTemporaryFolderDoesNotHoldTheForgetsBack) {
    for (const char* name : {"data", "config", "state", "runtime", "tmp"}) fs::create_directories(folder / name);
    ::chmod((folder / "runtime").c_str(), 0700);
    writeFile(folder / "cache", "not a folder");
    fs::create_directories(AurenPaths::speakerProfiles(environment()) / "forget-journal.jsonl");
    const ToolRun run = runMurmel({"people"}, overrides());
    const auto lines = linesOf(run.err);
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(lines.front(), "Note: forget-journal.jsonl is not a regular file.") << run.err;
    const auto notes =
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("Note: "); });
    EXPECT_EQ(notes, 1) << run.err;
}

// A render folder older than six hours goes before a people command; a fresh
// one stays.
TEST_F(StartupForgetResumeTest, RemovesStaleVoiceRendersFromThePrivateTemporaryFolder) {
    for (const char* name : {"data", "config", "state", "cache", "runtime", "tmp"}) fs::create_directories(folder / name);
    ::chmod((folder / "runtime").c_str(), 0700);
    const fs::path temporary = PrivateTemporaryFolder::ensure(environment(), testsupport::testEnv());
    fs::create_directories(temporary / "auren-voice-old");
    fs::create_directories(temporary / "auren-voice-new");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (temporary / "auren-voice-old").c_str(), times, 0), 0);

    const ToolRun run = runMurmel({"people"}, overrides());
    EXPECT_EQ(run.err.find("Note: "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(temporary / "auren-voice-old"));
    EXPECT_TRUE(fs::exists(temporary / "auren-voice-new"));
}

}  // namespace StartupForgetResumeTests
}  // namespace auren
