/*
 * Checks which folder AurenPaths derives from a set of environment variables. Nearly every test
 * passes its own Environment map, so the results do not depend on the account that runs them; HOME
 * gives the defaults and single variables are then added to move one folder at a time. Two tests
 * touch state shared by the whole process, the working folder and a real environment variable, and
 * undo their change before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AurenCore/Base/AurenPaths.hpp"

namespace auren {
namespace AurenPathsTests {

namespace fs = std::filesystem;

TEST(AurenPaths, FoldersFollowTheirOwnVariables) {
    const Environment base{{"HOME", "/home/ada"}};
    EXPECT_EQ(AurenPaths::supportRoot(base), fs::path("/home/ada/.local/share/Auren"));
    EXPECT_EQ(AurenPaths::sessions(base), fs::path("/home/ada/.local/share/Auren/Sessions"));

    Environment env = base;
    // An empty override counts as unset, so the default under HOME applies.
    env["AUREN_DATA_DIR"] = "";
    EXPECT_EQ(AurenPaths::sessions(env), fs::path("/home/ada/.local/share/Auren/Sessions"));

    // A leading tilde stands for the map's HOME, alone or before a slash; a tilde further inside a
    // path, as in "/srv/a~b", is left as it is.
    env["AUREN_DATA_DIR"] = "~/Meetings";
    EXPECT_EQ(AurenPaths::sessions(env), fs::path("/home/ada/Meetings"));
    env["AUREN_DATA_DIR"] = "~";
    EXPECT_EQ(AurenPaths::sessions(env), fs::path("/home/ada"));
    env["AUREN_DATA_DIR"] = "/srv/a~b";
    EXPECT_EQ(AurenPaths::sessions(env), fs::path("/srv/a~b"));
    // A name after the tilde selects that user's home instead of HOME, so the expected path holds
    // where root's home is /root.
    env["AUREN_DATA_DIR"] = "~root/x";
    EXPECT_EQ(AurenPaths::sessions(env), fs::path("/root/x"));

    // The support variable moves the support folder only.
    Environment support = base;
    // The override is taken as the support folder itself, with no "Auren" added, whereas
    // XDG_DATA_HOME below is a parent: "/xdg" gives "/xdg/Auren".
    support["AUREN_SUPPORT_DIR"] = "/data/auren";
    EXPECT_EQ(AurenPaths::supportRoot(support), fs::path("/data/auren"));
    EXPECT_EQ(AurenPaths::sessions(support), fs::path("/home/ada/.local/share/Auren/Sessions"));
    EXPECT_EQ(AurenPaths::applicationSupport(support), fs::path("/home/ada/.local/share/Auren"));

    // A relative XDG_DATA_HOME is ignored; an absolute one is used.
    Environment xdg = base;
    xdg["XDG_DATA_HOME"] = "relative/share";
    EXPECT_EQ(AurenPaths::supportRoot(xdg), fs::path("/home/ada/.local/share/Auren"));
    xdg["XDG_DATA_HOME"] = "/xdg";
    EXPECT_EQ(AurenPaths::sessions(xdg), fs::path("/xdg/Auren/Sessions"));

    // A value of spaces is not empty and is not trimmed.
    Environment spaces = base;
    spaces["AUREN_SUPPORT_DIR"] = "/tmp/ x";
    EXPECT_EQ(AurenPaths::supportRoot(spaces), fs::path("/tmp/ x"));
}

TEST(AurenPaths, RelativeOverridesFollowTheWorkingFolder) {
    const fs::path saved = fs::current_path();
    const Environment env{{"HOME", "/home/ada"}, {"AUREN_DATA_DIR", "meetings"}};
    fs::current_path("/");
    // The path is made absolute at the time of the call, so the same map gives "/meetings" here
    // and a folder under the temporary one after the next change. Both results are taken before
    // the working folder is put back.
    const auto first = AurenPaths::sessions(env);
    fs::current_path(fs::temp_directory_path());
    const auto second = AurenPaths::sessions(env);
    fs::current_path(saved);
    EXPECT_EQ(first, fs::path("/meetings"));
    EXPECT_EQ(second, fs::temp_directory_path() / "meetings");
}

TEST(AurenPaths, RecorderLogsLieInTheStateFolder) {
    // An empty or relative XDG_STATE_HOME falls back to HOME's .local/state; an absolute one
    // replaces that part, so "/var/ada" gives "/var/ada/Auren/Logs".
    const struct {
        Environment environment;
        const char* expected;
    } cases[] = {
        {{{"HOME", "/home/ada"}}, "/home/ada/.local/state/Auren/Logs"},
        {{{"HOME", "/home/ada"}, {"XDG_STATE_HOME", ""}}, "/home/ada/.local/state/Auren/Logs"},
        {{{"HOME", "/home/ada"}, {"XDG_STATE_HOME", "state"}}, "/home/ada/.local/state/Auren/Logs"},
        {{{"HOME", "/home/ada"}, {"XDG_STATE_HOME", "/var/ada"}}, "/var/ada/Auren/Logs"},
        // The data overrides do not move the logs.
        {{{"HOME", "/home/ada"}, {"AUREN_SUPPORT_DIR", "/s"}, {"XDG_DATA_HOME", "/d"}}, "/home/ada/.local/state/Auren/Logs"},
    };
    for (const auto& c : cases) EXPECT_EQ(AurenPaths::logs(c.environment), fs::path(c.expected)) << c.expected;
}

TEST(AurenPaths, TheTemporaryFolderLiesInTheCacheFolderNeverInTmp) {
    // XDG_CACHE_HOME follows the same rule: only an absolute value counts. The last case sets
    // TMPDIR and XDG_RUNTIME_DIR to show that neither has a say.
    const struct {
        Environment environment;
        const char* expected;
    } cases[] = {
        {{{"HOME", "/home/ada"}}, "/home/ada/.cache/Auren/tmp"},
        {{{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", ""}}, "/home/ada/.cache/Auren/tmp"},
        {{{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", "cache"}}, "/home/ada/.cache/Auren/tmp"},
        {{{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", "/var/cache/ada"}}, "/var/cache/ada/Auren/tmp"},
        {{{"HOME", "/home/ada"}, {"TMPDIR", "/tmp"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/home/ada/.cache/Auren/tmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(AurenPaths::temporary(c.environment), fs::path(c.expected)) << c.expected;
}

TEST(AurenPaths, ExplicitMapIgnoresTheProcessEnvironment) {
    ::setenv("AUREN_SUPPORT_DIR", "/from/process", 1);
    // Without an argument the process's own environment is read. The variable is removed at the
    // end, since it would otherwise reach later tests in this process.
    EXPECT_EQ(AurenPaths::supportRoot(), fs::path("/from/process"));
    EXPECT_EQ(AurenPaths::supportRoot(Environment{{"HOME", "/h"}}), fs::path("/h/.local/share/Auren"));
    ::unsetenv("AUREN_SUPPORT_DIR");
}

TEST(AurenPaths, PeopleFolderLiesInTheSupportFolder) {
    const Environment base{{"HOME", "/home/ada"}};
    EXPECT_EQ(AurenPaths::speakerProfiles(base), fs::path("/home/ada/.local/share/Auren/Speakers"));
    Environment moved = base;
    // The tilde is expanded for this variable too. AUREN_DATA_DIR points elsewhere to show that
    // the speaker profiles follow the support folder, not the sessions.
    moved["AUREN_SUPPORT_DIR"] = "~/support";
    moved["AUREN_DATA_DIR"] = "/elsewhere";
    EXPECT_EQ(AurenPaths::speakerProfiles(moved), fs::path("/home/ada/support/Speakers"));
}

}  // namespace AurenPathsTests
}  // namespace auren

namespace auren {
namespace AurenPathsTests {

TEST(AurenPaths, HistoryAndConfigFolders) {
    const Environment base{{"HOME", "/home/ada"}};
    EXPECT_EQ(AurenPaths::dictationHistory(base), fs::path("/home/ada/.local/share/Auren/History"));
    EXPECT_EQ(AurenPaths::configFolder(base), fs::path("/home/ada/.config/Auren"));

    Environment env = base;
    // Both variables are set together to show that they act apart: the history moves with the
    // support folder, the configuration only with XDG_CONFIG_HOME.
    env["AUREN_SUPPORT_DIR"] = "/data/auren";
    env["XDG_CONFIG_HOME"] = "/xdg/config";
    EXPECT_EQ(AurenPaths::dictationHistory(env), fs::path("/data/auren/History"));
    EXPECT_EQ(AurenPaths::configFolder(env), fs::path("/xdg/config/Auren"));

    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
    env["XDG_CONFIG_HOME"] = "relative/config";
    EXPECT_EQ(AurenPaths::configFolder(env), fs::path("/home/ada/.config/Auren"));
}

}  // namespace AurenPathsTests
}  // namespace auren
