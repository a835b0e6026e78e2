#include "AurenApp/MainWindow/Meetings/MeetingFolderOpener.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingFolderOpenerTests {

namespace fs = std::filesystem;

// A program folder for PATH holding an xdg-open (a shell script, its mode
// given) that notes its arguments and ends with `status`.
fs::path programs(const fs::path& root, std::optional<int> status, fs::perms mode = fs::perms::owner_all) {
    const fs::path folder = root / "bin";
    fs::create_directories(folder);
    if (!status) return folder;
    const fs::path script = folder / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (root / "asked").string() << "\"\nexit "
                          << *status << "\n";
    fs::permissions(script, mode);
    return folder;
}

// The folder opened with xdg-open on PATH: a status other than 0, no
// xdg-open at all and one that may not be run are failures, told once; 0 is
// none. The program is handed the folder's file:// address.
TEST(MeetingFolderOpener, AnXdgOpenThatIsMissingOrEndsWithAnErrorIsAFailure) {
    struct Case {
        const char* name;
        std::optional<int> status;
        fs::perms mode;
        bool fails;
        bool runs;
    };
    const std::vector<Case> cases{
        {"it opens the folder", 0, fs::perms::owner_all, false, true},
        {"no application opens folders", 3, fs::perms::owner_all, true, true},
        {"the action failed", 4, fs::perms::owner_all, true, true},
        {"no xdg-open", std::nullopt, fs::perms::owner_all, true, false},
        {"an xdg-open that may not be run", 0, fs::perms::owner_read | fs::perms::owner_write, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryFolder scratch;
        const fs::path bin = programs(scratch.path(), c.status, c.mode);
        const fs::path meeting = scratch.path() / "Meetings" / "Weekly sync.auren";
        fs::create_directories(meeting);
        const auto main = std::make_shared<ManualExecutor>();
        const auto timer = std::make_shared<ManualTimer>();
        const MeetingFolderOpener opener({.main = main, .timer = timer, .environment = {{"PATH", "relative:" + bin.string()}}});
        int failures = 0;
        opener.open(meeting, [&failures] { ++failures; });
        // Until the program was reaped: no sleep of the watch is left.
        main->runUntilIdle();
        while (timer->pendingCount() > 0) {
            timer->advance(std::chrono::milliseconds(200));
            main->runUntilIdle();
        }
        EXPECT_EQ(failures, c.fails ? 1 : 0);
        EXPECT_EQ(fs::exists(scratch.path() / "asked"), c.runs);
        if (c.runs) {
            std::ifstream asked(scratch.path() / "asked");
            std::string argument;
            std::getline(asked, argument);
            EXPECT_EQ(argument, "file://" + scratch.path().string() + "/Meetings/Weekly%20sync.auren");
        }
    }
}

}  // namespace MeetingFolderOpenerTests
}  // namespace auren
