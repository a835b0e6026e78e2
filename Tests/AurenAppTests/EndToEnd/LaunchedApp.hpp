#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/DesktopApp.hpp"
#include "Support/WaitUntil.hpp"

// The built app as the desktop tests launch it and meet it: a scratch home
// whose setup is done, the tray icon and main window of the launch, its
// pop-ups opened and its tray menu chosen from by X input events.
namespace auren::apptests {

// A scratch home whose setup is done: the launch opens the main window on
// Settings beside the tray icon.
inline DesktopEnvironment setUpHome(const std::string& name, nlohmann::json defaults = nlohmann::json::object()) {
    DesktopEnvironment environment = AppDisplay::shared().freshHome(name);
    environment["LANG"] = "en_US.UTF-8";
    defaults["setupAssistantDone"] = true;
    storeDesktopDefaults(environment, defaults);
    return environment;
}

// The value the scratch home's settings file holds under `key`.
inline std::optional<nlohmann::json> storedDefault(const DesktopEnvironment& environment, const std::string& key) {
    std::ifstream file(std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren" / "defaults.json");
    const nlohmann::json stored = nlohmann::json::parse(file, nullptr, false);
    if (!stored.is_object() || !stored.contains(key)) return std::nullopt;
    return stored.at(key);
}

// The app with its tray icon and main window, once the launch is over.
struct LaunchedApp {
    DesktopApp app;
    std::string icon;
    std::string main;

    // `program`: the built app or a stand-in that runs it (Helpers/).
    explicit LaunchedApp(DesktopEnvironment environment, const std::filesystem::path& program = AUREN_MURMEL_APP_PATH)
        : app(std::move(environment), "app", program) {
        const std::optional<std::string> shownIcon = app.waitForTrayIcon();
        const std::optional<std::string> shownMain = app.waitForWindowBesideTheIcon(std::chrono::seconds(60));
        EXPECT_TRUE(shownIcon && shownMain) << "the launch showed no tray icon or no main window: " << app.errors();
        icon = shownIcon.value_or("");
        main = shownMain.value_or("");
    }
    bool launched() const { return !icon.empty() && !main.empty(); }

    void openTrayMenu() const { app.xdotool({"mousemove", "--window", icon, "8", "8", "click", "3"}); }
    // A click at `x`, `y` of the main window, raised first.
    void click(int x, int y) const {
        app.raise(main);
        app.xdotool({"mousemove", "--window", main, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Opens a pop-up with `open` and waits for its window: a new window the
    // window manager leaves alone, neither a tool tip shown meanwhile nor the
    // tray icon or the main window (a window the tray host or the window
    // manager maps again is new to a list read while it was unmapped).
    // Opened again, a few times at most, when the click was lost. None when
    // it never showed.
    std::optional<std::string> popUp(const std::function<void()>& open) const {
        const std::vector<std::string> before = app.visibleWindows();
        std::optional<std::string> shown;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            open();
            testsupport::waitUntil(std::chrono::seconds(10), [&] {
                for (const std::string& window : app.newWindows(before)) {
                    if (window == icon || window == main || app.iconSized(window)) continue;
                    if (!app.overrideRedirect(window)) continue;
                    if (app.windowType(window).find("_NET_WM_WINDOW_TYPE_TOOLTIP") == std::string::npos) {
                        shown = window;
                    }
                }
                return shown.has_value();
            });
        }
        return shown;
    }
    // A window as a failure message names it: its title, size and type.
    std::string describe(const std::string& window) const {
        const auto [width, height] = app.size(window);
        std::string type = app.windowType(window);
        while (!type.empty() && type.back() == '\n') type.pop_back();
        return "\"" + app.name(window) + "\" " + std::to_string(width) + "x" + std::to_string(height) + " (" + type + ")";
    }

    // Chooses an item of the tray menu from the keyboard: `keys` (Down
    // passes over the separators and the disabled status line), then
    // Return. A menu whose keyboard grab the display has not granted yet
    // lets the keys pass it by: it is closed and opened again, a few times
    // at most, until `done` holds.
    bool chooseFromTrayMenu(std::vector<std::string> keys, const std::function<bool()>& done) const {
        keys.insert(keys.begin(), "key");
        keys.push_back("Return");
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<std::string> menu = popUp([this] { openTrayMenu(); });
            if (!menu) return false;
            app.xdotool(keys);
            if (testsupport::waitUntil(std::chrono::seconds(10), done)) return true;
            if (app.shows(*menu)) app.xdotool({"key", "Escape"});
        }
        return false;
    }
};

// What Escape over a pop-up of the window `under` did: empty when it closed
// the pop-up alone, else what went wrong.
inline std::string escapeOverPopUp(const LaunchedApp& launched, const std::string& under,
                                   const std::function<void()>& open) {
    // A pop-up that closed by itself before Escape (its window lost the
    // activation on a busy display) is opened again: Escape is meant for an
    // open one.
    std::optional<std::string> popUp;
    for (int attempt = 0; attempt < 3 && !(popUp && launched.app.shows(*popUp)); ++attempt) {
        popUp = launched.popUp(open);
    }
    if (!popUp || !launched.app.shows(*popUp)) return "the pop-up did not open";
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed && launched.app.shows(under); ++attempt) {
        launched.app.xdotool({"key", "Escape"});
        closed = testsupport::waitUntil(std::chrono::seconds(10), [&] { return !launched.app.shows(*popUp); });
    }
    if (!launched.app.shows(under)) {
        return "Escape closed the window under the pop-up " + launched.describe(*popUp) + "; the app said: " +
               launched.app.errors();
    }
    return closed ? std::string() : "Escape left the pop-up open: " + launched.describe(*popUp);
}

}  // namespace auren::apptests
