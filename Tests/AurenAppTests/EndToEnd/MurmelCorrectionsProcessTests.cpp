/*
 * Launches the app in a scratch home, types a term into its word list through xdotool key events,
 * and checks the result by reading the stored list back with WordListStore. The home, the support
 * directory and the defaults file have to be in place before the spawn, and the main window has to
 * be found and activated before a key is sent. The app and the test share only the support
 * directory, so the test polls the store until the term arrives.
 */
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace MurmelCorrectionsProcessTests {

using apptests::AppDisplay;

// The width of a window as xdotool reports it; 0 when unknown.
int windowWidth(const std::string& window, const std::map<std::string, std::string>& environment,
                const std::filesystem::path& logs) {
    const auto found = apptests::runProgram("/usr/bin/xdotool", {"getwindowgeometry", "--shell", window}, environment,
                                            logs / "geometry.out");
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);) {
        // The prefix has to stand at the start of the line, and 6 is its length: "WIDTH=880" gives
        // 880.
        if (line.rfind("WIDTH=", 0) == 0) return std::atoi(line.c_str() + 6);
    }
    return 0;
}

TEST(MurmelCorrectionsProcess, ATermTypedIntoTheWordListIsWrittenToWordsJson) {
    auto environment = AppDisplay::shared().freshHome("corrections");
    const std::filesystem::path home = environment.at("HOME");
    const std::filesystem::path support = home / "support";
    const std::filesystem::path logs = home / "logs";
    std::filesystem::create_directories(support);
    std::filesystem::create_directories(logs);
    // The store read at the end opens its file in this same directory.
    environment["AUREN_SUPPORT_DIR"] = support.string();
    const std::filesystem::path config = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
    std::filesystem::create_directories(config);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // app starts.
    std::ofstream(config / "defaults.json") << nlohmann::json{{"setupAssistantDone", true},
                                                              {"openWindowAtLaunch", true},
                                                              {"mainWindowLastSection", "corrections"}}
                                                   .dump();
    const int pid = ProcessSpawner::spawnProgram(ProcessSpawner::Request{
        .executable = AUREN_MURMEL_APP_PATH,
        .standardOutput = ProcessSpawner::Output::file(logs / "app.out", false),
        .standardError = ProcessSpawner::Output::file(logs / "app.err", false),
        .newSession = true,
        .environment = environment,
    });
    // A failed ASSERT returns from the test early; the destructor still ends the app and reaps it
    // on that path.
    struct Stop {
        int pid;
        ~Stop() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } stop{pid};

    // The main window (a launch with dictation off opens it on Settings).
    std::optional<std::string> window;
    testsupport::waitUntil(std::chrono::seconds(60), [&] {
        for (const std::string& found : apptests::visibleWindowsOf(pid, environment, logs / "search.out")) {
            // A width of 0, meaning unknown, is refused along with small windows; when several
            // windows pass, the last one listed is kept.
            if (windowWidth(found, environment, logs) > 300) window = found;
        }
        return window.has_value() || ::kill(pid, 0) != 0;
    });
    ASSERT_TRUE(window.has_value()) << "no main window; its errors: " << apptests::readAll(logs / "app.err");
    const auto xdotool = [&](const std::vector<std::string>& arguments) {
        EXPECT_EQ(apptests::runProgram("/usr/bin/xdotool", arguments, environment, logs / "xdotool.out").status, 0);
    };
    // With --sync the call returns once the window is active, so the keys that follow reach it.
    xdotool({"windowactivate", "--sync", *window});
    // Go > Corrections, which focuses the heard field (no dictation yet).
    xdotool({"key", "ctrl+2"});
    // From the heard field: the meant field, Add, the word list's search
    // field, its table, then its add field.
    xdotool({"key", "--delay", "50", "Tab", "Tab", "Tab", "Tab", "Tab"});
    xdotool({"type", "--delay", "30", "Klaud"});
    xdotool({"key", "Return"});

    const WordListStore store(support / WordListStore::fileName, testsupport::testEnv());
    std::vector<std::string> terms;
    // A load that throws counts as no terms yet and is tried again until the time runs out.
    testsupport::waitUntil(std::chrono::seconds(30), [&] {
        try {
            terms = store.load().terms();
        } catch (const std::exception&) {
            terms.clear();
        }
        return !terms.empty();
    });
    // The whole list is compared, so a missing, extra or misspelt term fails alike.
    EXPECT_EQ(terms, std::vector<std::string>{"Klaud"}) << apptests::readAll(logs / "app.err");
}

}  // namespace MurmelCorrectionsProcessTests
}  // namespace auren
