/*
 * Covers two decisions about the main window: which section it opens on, and whether it opens at
 * launch at all. The first is a pure function of its arguments, the second reads a setting from a
 * temporary defaults folder.
 */
#include "AurenAppModel/Shell/MainWindowLaunch.hpp"

#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren { namespace MainWindowLaunchTests {

TEST(MainWindowLaunch, ChoosesTheSectionToOpen) {
    const std::set<std::string, std::less<>> all = {"history", "corrections", "meetings", "people",
                                                    "reading", "tidy",        "settings"};
    struct Case {
        std::string name;
        std::optional<std::string> lastUsed;
        std::set<std::string, std::less<>> known;
        bool recording;
        std::string expected;
    };
    // A running recording outranks the last section, but only if "meetings" is among the known
    // ones. With just "history" and "people" known, the stored "people" is used even while
    // recording.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, all, false, "history"},
        {"the last section", "people", all, false, "people"},
        {"a name of no section", "Inbox", all, false, "history"},
        {"a recording meeting wins", "people", all, true, "meetings"},
        {"a recording meeting without a meetings section", "people", {"history", "people"}, true, "people"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindowLaunch::section(c.lastUsed, c.known, c.recording), c.expected);
    }
}

TEST(MainWindowLaunch, OpensAtLaunchUnlessTheSettingIsFalse) {
    testsupport::TemporaryFolder temp;
    const UserDefaults defaults(temp / "config", SystemEnv::host());
    EXPECT_TRUE(MainWindowLaunch::opensAtLaunch(defaults));
    // A string is not the Boolean false, so the window still opens.
    defaults.set(MainWindowLaunch::openAtLaunchKey, "no");
    EXPECT_TRUE(MainWindowLaunch::opensAtLaunch(defaults));
    // The literal key must match the constant used above, or this false would not be found.
    defaults.set("openWindowAtLaunch", false);
    EXPECT_FALSE(MainWindowLaunch::opensAtLaunch(defaults));
}

}}  // namespace auren::MainWindowLaunchTests
