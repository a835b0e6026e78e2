#include "AurenApp/Reading/Section/ReadingDesktop.hpp"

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
namespace ReadingDesktopTests {

namespace fs = std::filesystem;

// The Reading list's Open Folder with xdg-open on PATH (a shell script that
// notes its argument and ends with `status`): a status other than 0 and no
// xdg-open at all are failures, told once; 0 is none. The program is handed
// the folder's file:// address.
TEST(ReadingDesktop, AFolderNoFileManagerOpenedIsAFailure) {
    struct Case {
        const char* name;
        std::optional<int> status;
        bool fails;
    };
    const std::vector<Case> cases{
        {"it opens the folder", 0, false},
        {"no application opens folders", 3, true},
        {"no xdg-open", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryFolder scratch;
        const fs::path bin = scratch.path() / "bin";
        fs::create_directories(bin);
        if (c.status) {
            const fs::path script = bin / "xdg-open";
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" << (scratch.path() / "asked").string()
                                  << "\"\nexit " << *c.status << "\n";
            fs::permissions(script, fs::perms::owner_all);
        }
        const fs::path folder = scratch.path() / "Audio Books";
        fs::create_directories(folder);
        const auto main = std::make_shared<ManualExecutor>();
        const auto timer = std::make_shared<ManualTimer>();
        const ReadingDesktop desktop({.main = main, .timer = timer, .environment = {{"PATH", bin.string()}}});
        int failures = 0;
        desktop.openFolder(folder.string(), [&failures] { ++failures; });
        // Until the program was reaped: no sleep of the watch is left.
        main->runUntilIdle();
        while (timer->pendingCount() > 0) {
            timer->advance(std::chrono::milliseconds(200));
            main->runUntilIdle();
        }
        EXPECT_EQ(failures, c.fails ? 1 : 0);
        if (c.status) {
            std::ifstream asked(scratch.path() / "asked");
            std::string argument;
            std::getline(asked, argument);
            EXPECT_EQ(argument, "file://" + scratch.path().string() + "/Audio%20Books");
        }
    }
    EXPECT_EQ(ReadingDesktop::failureText("~/Audio Books"),
              "No file manager opened \u201C~/Audio Books\u201D: install one, or open the folder yourself.");
}

}  // namespace ReadingDesktopTests
}  // namespace auren
