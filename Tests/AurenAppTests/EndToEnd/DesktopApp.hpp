#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::apptests {

using DesktopEnvironment = std::map<std::string, std::string>;

// The scratch home's settings file holds `values`.
inline void storeDesktopDefaults(const DesktopEnvironment& environment, const nlohmann::json& values) {
    const std::filesystem::path folder = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "defaults.json") << values.dump();
}

// One running `Murmel` under the fixture's display with its scratch home,
// seen as a user sees it: its mapped windows, their names and sizes, keys
// and clicks sent as X input events. Killed when the test ends without
// having quit it.
class DesktopApp {
public:
    // `program`: the built app, or a stand-in that runs it through its own
    // entry (Helpers/).
    explicit DesktopApp(DesktopEnvironment environment, const std::string& name = "app",
                        const std::filesystem::path& program = AUREN_MURMEL_APP_PATH)
        : environment_(std::move(environment)),
          logs_(std::filesystem::path(environment_.at("HOME")) / "logs"),
          program_({.program = program, .environment = environment_, .logs = logs_, .name = name}) {}

    int pid() const { return program_.pid(); }
    bool exited() const { return program_.exited(); }
    std::string errors() const { return program_.errors(); }
    const DesktopEnvironment& environment() const { return environment_; }
    const std::filesystem::path& logs() const { return logs_; }
    std::optional<int> waitForExit(std::chrono::milliseconds limit) { return program_.waitForExit(limit); }
    std::optional<int> quit(std::chrono::milliseconds limit) { return program_.quit(limit); }

    // A program's output, run on the app's display.
    RunResult run(const std::filesystem::path& program, const std::vector<std::string>& arguments) const {
        return runProgram(program, arguments, environment_, logs_ / "run.out");
    }
    int xdotool(const std::vector<std::string>& arguments) const { return run("/usr/bin/xdotool", arguments).status; }
    // Presses ("+Control_L") and releases ("-Control_L") keys through XTest,
    // each handled by the server before the next.
    int keys(std::vector<std::string> steps) const {
        steps.insert(steps.begin(), environment_.at("DISPLAY"));
        return run(std::string(AUREN_TEST_HELPERS_DIR) + "/xtest_keys", steps).status;
    }

    std::vector<std::string> visibleWindows() const {
        return visibleWindowsOf(program_.pid(), environment_, logs_ / "xdotool.out");
    }
    // The windows mapped now that were not in `before`.
    std::vector<std::string> newWindows(const std::vector<std::string>& before) const {
        std::vector<std::string> found;
        for (const std::string& window : visibleWindows()) {
            if (std::find(before.begin(), before.end(), window) == before.end()) found.push_back(window);
        }
        return found;
    }
    // Whether the window is mapped and viewable now, asked of that window
    // alone: a search over every window can miss one while other windows
    // come and go.
    bool shows(const std::string& window) const {
        return run("/usr/bin/xwininfo", {"-id", window}).output.find("Map State: IsViewable") != std::string::npos;
    }
    std::string name(const std::string& window) const {
        std::string named = run("/usr/bin/xdotool", {"getwindowname", window}).output;
        while (!named.empty() && (named.back() == '\n' || named.back() == ' ')) named.pop_back();
        return named;
    }
    // The mapped window titled `title`.
    std::optional<std::string> window(const std::string& title) const {
        for (const std::string& shown : visibleWindows()) {
            if (name(shown) == title) return shown;
        }
        return std::nullopt;
    }
    std::optional<std::string> waitForWindow(const std::string& title, std::chrono::seconds limit) const {
        std::optional<std::string> found;
        testsupport::waitUntil(limit, [&] {
            found = window(title);
            return found.has_value() || exited();
        });
        return found;
    }
    // The window's _NET_WM_WINDOW_TYPE as xprop prints it (the toolkit
    // names its menus, lists and tool tips there).
    std::string windowType(const std::string& window) const {
        return run("/usr/bin/xprop", {"-id", window, "_NET_WM_WINDOW_TYPE"}).output;
    }
    // Whether the window manager leaves the window alone, as it does a
    // pop-up (a menu, a combo box's list, a tool tip), never a main window
    // or a dialog.
    bool overrideRedirect(const std::string& window) const {
        return run("/usr/bin/xwininfo", {"-id", window}).output.find("Override Redirect State: yes") !=
               std::string::npos;
    }
    // The window's width and height.
    std::pair<int, int> size(const std::string& window) const {
        const RunResult found = run("/usr/bin/xdotool", {"getwindowgeometry", "--shell", window});
        int width = 0;
        int height = 0;
        std::istringstream lines(found.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
        }
        return {width, height};
    }
    // At most 64 pixels wide and high.
    bool iconSized(const std::string& window) const {
        const auto [width, height] = size(window);
        return width > 0 && height > 0 && width <= 64 && height <= 64;
    }
    // The tray icon: the first mapped window of the app, found by its
    // _NET_WM_PID once the tray host has embedded it, that is icon-sized
    // (the launch may show another window beside it).
    std::optional<std::string> waitForTrayIcon() const {
        std::optional<std::string> icon;
        testsupport::waitUntil(std::chrono::seconds(30), [&] {
            if (exited()) return true;
            for (const std::string& window : visibleWindows()) {
                if (iconSized(window)) {
                    icon = window;
                    break;
                }
            }
            return icon.has_value();
        });
        return icon;
    }
    // The first mapped window that is not icon-sized, once there is one.
    std::optional<std::string> waitForWindowBesideTheIcon(std::chrono::seconds limit) const {
        std::optional<std::string> found;
        testsupport::waitUntil(limit, [&] {
            for (const std::string& window : visibleWindows()) {
                if (!iconSized(window)) found = window;
            }
            return found.has_value() || exited();
        });
        return found;
    }
    // Brings the window to the top and gives it the focus (the window
    // manager may refuse the focus; it is raised all the same).
    void raise(const std::string& window) const {
        xdotool({"windowactivate", "--sync", window});
        xdotool({"windowraise", window});
    }

private:
    DesktopEnvironment environment_;
    std::filesystem::path logs_;
    StartedProgram program_;
};

}  // namespace auren::apptests
