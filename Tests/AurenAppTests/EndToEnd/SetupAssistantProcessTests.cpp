#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "EndToEnd/StartedProgram.hpp"
#include "Setup/WaitingChild.hpp"
#include "AurenAppModel/Setup/SetupReopen.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace SetupAssistantProcessTests {

using apptests::AppDisplay;
using Environment = std::map<std::string, std::string>;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) {
        if (!line.empty()) found.push_back(line);
    }
    return found;
}

std::optional<nlohmann::json> storedDefaults(const Environment& environment) {
    const std::filesystem::path file = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren" / "defaults.json";
    std::ifstream input(file);
    if (!input) return std::nullopt;
    return nlohmann::json::parse(input, nullptr, false);
}

void storeDefaults(const Environment& environment, const nlohmann::json& values) {
    const std::filesystem::path folder = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "defaults.json") << values.dump();
}

// A home without a microphone: the sound server named cannot be reached.
Environment homeWithoutMicrophone(const std::string& name) {
    Environment environment = AppDisplay::shared().freshHome(name);
    environment["PULSE_SERVER"] = "unix:" + environment.at("HOME") + "/no-sound-server";
    environment["LANG"] = "en_US.UTF-8";
    return environment;
}

// A child that runs until the test closes its standard input.
using Waiting = apptests::WaitingChild;

TEST(SetupAssistantReopenWaiter, StartsTheProgramOnceTheProcessIsGoneAsItsOwnProcess) {
    const Environment environment = AppDisplay::shared().freshHome("reopen-waiter");
    const std::filesystem::path home = environment.at("HOME");
    // A name the shell would run if it were ever read as script text.
    const std::filesystem::path program = home / "Mur mel $(touch injected) ; touch injected2";
    const std::filesystem::path log = home / "started.log";
    std::ofstream(program) << "#!/bin/sh\necho \"$$\" >> '" << log.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    Waiting app;
    const int waiter = SetupReopen::startWaiter(app.pid, program);
    ASSERT_GT(waiter, 0);
    EXPECT_FALSE(apptests::waitForExit(waiter, std::chrono::milliseconds(0)).has_value());
    EXPECT_FALSE(std::filesystem::exists(log));

    app.end();
    const std::optional<int> status = apptests::waitForExit(waiter, std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the waiter still runs after the process it waits for ended";
    EXPECT_EQ(*status, 0);
    // The shell replaced itself with the program: one start, in its process.
    EXPECT_EQ(lines(apptests::readAll(log)), std::vector<std::string>{std::to_string(waiter)});
    EXPECT_FALSE(std::filesystem::exists(home / "injected"));
    EXPECT_FALSE(std::filesystem::exists(home / "injected2"));
}

TEST(SetupAssistantReopenWaiter, RefusesAProgramItCannotName) {
    EXPECT_THROW(SetupReopen::startWaiter(::getpid(), ""), std::exception);
    EXPECT_THROW(SetupReopen::startWaiter(::getpid(), "Murmel"), std::exception);
}

// The stand-in's log, one entry a line ("start <pid>", "page <title>",
// "done <pid>").
std::vector<std::string> standInLog(const Environment& environment) {
    return lines(apptests::readAll(std::filesystem::path(environment.at("HOME")) / "stand-in.log"));
}

int countStarting(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.rfind(prefix, 0) == 0;
    }));
}

TEST(SetupAssistantReopen, TheQuittingAppIsStartedOnceAndShowsTheCheckOnce) {
    const Environment environment = homeWithoutMicrophone("reopen");
    storeDefaults(environment, {{"setupAssistantDone", false}});
    const std::filesystem::path standIn = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "setup_reopen_stand_in";
    const std::filesystem::path logs = std::filesystem::path(environment.at("HOME")) / "logs";
    std::filesystem::create_directories(logs);

    const int first = ProcessSpawner::spawnProgram(ProcessSpawner::Request{
        .executable = standIn,
        .standardError = ProcessSpawner::Output::file(logs / "first.err", false),
        .newSession = true,
        .environment = environment,
    });
    const std::optional<int> firstStatus = apptests::waitForExit(first, std::chrono::seconds(60));
    ASSERT_TRUE(firstStatus.has_value()) << "the first instance did not quit";
    EXPECT_EQ(*firstStatus, 0) << apptests::readAll(logs / "first.err");

    // The second instance is the waiter's, started once the first was gone.
    std::vector<std::string> log;
    const bool ended = testsupport::waitUntil(std::chrono::seconds(60), [&] {
        log = standInLog(environment);
        return countStarting(log, "done ") >= 2;
    });
    ASSERT_TRUE(ended) << "the reopened instance did not run to its end";
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "start " + std::to_string(first));
    EXPECT_EQ(log[1], "page Set up Murmel");
    EXPECT_EQ(log[2], "done " + std::to_string(first));
    EXPECT_NE(log[3], log[0]);
    EXPECT_EQ(log[3].rfind("start ", 0), 0u);
    EXPECT_EQ(log[4], "page Setup check");
    const std::optional<nlohmann::json> stored = storedDefaults(environment);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->contains("setupAssistantAwaitingReopenCheck")) << stored->dump();
    EXPECT_EQ(stored->value("setupAssistantDone", false), true);

    // The check is not shown again, and nothing reopens.
    const auto third = apptests::runProgram(standIn, {}, environment, logs / "third.out");
    EXPECT_EQ(third.status, 0);
    log = standInLog(environment);
    EXPECT_EQ(countStarting(log, "start "), 3);
    EXPECT_EQ(log.back().rfind("done ", 0), 0u);
    EXPECT_EQ(log[log.size() - 2], "page none");
}

// One running `Murmel` under the fixture's display; killed at the end.
class AssistantApp {
public:
    explicit AssistantApp(Environment environment)
        : environment_(std::move(environment)),
          logs_(std::filesystem::path(environment_.at("HOME")) / "logs"),
          program_({.program = AUREN_MURMEL_APP_PATH, .environment = environment_, .logs = logs_}) {}

    void kill() { program_.kill(); }

    std::vector<std::string> visibleWindows() const {
        return apptests::visibleWindowsOf(program_.pid(), environment_, logs_ / "xdotool.out");
    }
    std::string name(const std::string& window) const {
        const auto found = apptests::runProgram("/usr/bin/xdotool", {"getwindowname", window}, environment_,
                                                logs_ / "name.out");
        const std::vector<std::string> named = lines(found.output);
        return named.empty() ? std::string() : named.front();
    }
    // The visible window titled `title`.
    std::optional<std::string> window(const std::string& title) const {
        for (const std::string& shown : visibleWindows()) {
            if (name(shown) == title) return shown;
        }
        return std::nullopt;
    }
    // The window's width and height.
    std::pair<int, int> size(const std::string& window) const {
        const auto found = apptests::runProgram("/usr/bin/xdotool", {"getwindowgeometry", "--shell", window},
                                                environment_, logs_ / "geometry.out");
        int width = 0;
        int height = 0;
        for (const std::string& line : lines(found.output)) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
        }
        return {width, height};
    }
    // The window's pixels, as ImageMagick's import reads them.
    std::string picture(const std::string& window) const {
        const std::filesystem::path file = logs_ / "window.ppm";
        std::filesystem::remove(file);
        apptests::runProgram("/usr/bin/import", {"-window", window, "ppm:" + file.string()}, environment_,
                             logs_ / "import.out");
        return apptests::readAll(file);
    }
    // Brings the window to the top of the display (the window manager
    // may refuse to focus it; it is raised all the same).
    void raise(const std::string& window) const {
        apptests::runProgram("/usr/bin/xdotool", {"windowactivate", "--sync", window}, environment_,
                             logs_ / "activate.out");
        apptests::runProgram("/usr/bin/xdotool", {"windowraise", window}, environment_, logs_ / "raise.out");
    }
    void xdotool(const std::vector<std::string>& arguments) const {
        const auto result = apptests::runProgram("/usr/bin/xdotool", arguments, environment_, logs_ / "xdotool.out");
        EXPECT_EQ(result.status, 0) << "xdotool failed";
    }
    std::string errors() const { return program_.errors(); }

private:
    Environment environment_;
    std::filesystem::path logs_;
    apptests::StartedProgram program_;
};

constexpr const char* assistantTitle = "Murmel Setup Assistant";

// The rows of a picture (binary PPM) that show the page's title: the top 56.
std::string titleBand(const std::string& picture) {
    std::istringstream header(picture);
    std::string magic;
    int width = 0;
    int height = 0;
    int depth = 0;
    header >> magic >> width >> height >> depth;
    if (magic != "P6" || width <= 0 || height <= 0 || !header) return {};
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t length = static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(std::min(height, 56));
    return start + length <= picture.size() ? picture.substr(start, length) : std::string();
}

// Where the assistant's button bar lies in its window: 28 pixels in from
// either side and 20 above the bottom; the page's default button is the
// last at its right end, Continue Without the one left of Next.
struct ButtonBar {
    static int lastX(int width) { return width - 28 - 20; }
    static int beforeNextX(int width) { return width - 28 - 145; }
    static int y(int height) { return height - 20 - 14; }
};

TEST(SetupAssistantApp, AFirstLaunchWalksThroughThePagesAndIsDoneAtTheNext) {
    const Environment environment = homeWithoutMicrophone("assistant-app");
    {
        AssistantApp app(environment);
        std::optional<std::string> window;
        ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(60), [&] {
            window = app.window(assistantTitle);
            return window.has_value();
        })) << "the assistant did not open at the first launch; the app's errors: "
            << app.errors();
        // Each click moves to another page, whose title differs: the top of
        // the window's picture changes (a status row that changes redraws
        // the page too, and a click during that redraw may be lost: it is
        // given again while the title stays). A status line that comes
        // (the speaker models' end) makes the window taller and moves its
        // buttons down: each click is aimed at where they are then.
        const auto press = [&](const char* page, bool last) {
            std::pair<int, int> shown{0, 0};
            const auto measured = [&] {
                return testsupport::waitUntil(std::chrono::seconds(30), [&] {
                    shown = app.size(*window);
                    return shown.first > 0 && shown.second > 0;
                });
            };
            ASSERT_TRUE(measured());
            // Other tests' windows share the display: the assistant is
            // raised above them before it is read and clicked.
            app.raise(*window);
            const std::string before = titleBand(app.picture(*window));
            bool moved = false;
            for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
                app.raise(*window);
                ASSERT_TRUE(measured());
                const int x = last ? ButtonBar::lastX(shown.first) : ButtonBar::beforeNextX(shown.first);
                const int y = ButtonBar::y(shown.second);
                app.xdotool({"mousemove", "--window", *window, std::to_string(x), std::to_string(y), "click", "1"});
                moved = testsupport::waitUntil(std::chrono::seconds(10), [&] {
                    return !app.window(assistantTitle) || titleBand(app.picture(*window)) != before;
                });
            }
            EXPECT_TRUE(moved) << "the click on the " << page << " page changed nothing";
        };
        press("welcome (Start)", true);
        // The language page shows once the languages are known, and the
        // microphone is missing: Next waits, Continue Without goes on.
        press("language (Continue Without)", false);
        press("Accessibility (Next)", true);
        press("reopen (Skip)", true);
        ASSERT_TRUE(app.window(assistantTitle).has_value()) << "the assistant closed before its finish page";
        press("finish (Done)", true);
        EXPECT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] {
            return !app.window(assistantTitle).has_value();
        })) << "Done did not close the assistant";
        ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] {
            const std::optional<nlohmann::json> stored = storedDefaults(environment);
            return stored && stored->is_object() && stored->value("setupAssistantDone", false);
        })) << "setupAssistantDone is not true after Done";
    }
    // The next launch opens Settings beside the tray icon, and no assistant.
    AssistantApp again(environment);
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(60), [&] { return again.visibleWindows().size() >= 2; }))
        << again.errors();
    EXPECT_FALSE(again.window(assistantTitle).has_value());
}

}  // namespace SetupAssistantProcessTests
}  // namespace auren
