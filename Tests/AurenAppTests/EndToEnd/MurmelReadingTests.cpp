#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EndToEnd/DesktopApp.hpp"
#include "EndToEnd/LaunchedApp.hpp"
#include "EndToEnd/ScreenPlaces.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/WaitUntil.hpp"

// The built Murmel's Reading section driven by X input events, its controls
// found on the screen by the watcher of EndToEnd/ScreenPlaces.hpp; readings
// play on a private sound server.
namespace auren {
namespace MurmelReadingTests {

using apptests::clickAt;
using apptests::DesktopEnvironment;
using apptests::LaunchedApp;
using apptests::place;
using apptests::setUpHome;
using apptests::watchedApp;
using namespace std::chrono_literals;

// Seconds of a time as the seek bar shows it ("1:05", "0:40"); none for
// anything else.
std::optional<int> clockSeconds(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || text.size() != colon + 3) return std::nullopt;
    try {
        return std::stoi(text.substr(0, colon)) * 60 + std::stoi(text.substr(colon + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A text file's reading made with Make Audio (Reading's field has the focus,
// Return makes it), played from its row until it is whole, then paused; a
// click three quarters of the way along the row's seek bar shows the
// playback position three quarters of the way through the reading, where a
// page step would show 0:15.
TEST(MurmelReading, AClickOnTheSeekBarGoesToThePlaceClicked) {
    testsupport::PrivatePulseServer server;
    DesktopEnvironment environment = setUpHome("reading-seek");
    environment["PULSE_SERVER"] = server.serverAddress();
    const std::filesystem::path text = std::filesystem::path(environment.at("HOME")) / "River.txt";
    {
        std::ofstream file(text);
        for (int sentence = 0; sentence < 9; ++sentence) {
            file << "The quick brown fox jumps over the lazy dog, while the river runs past the old mill. ";
        }
        file << "\n";
    }
    LaunchedApp launched(environment, watchedApp());
    ASSERT_TRUE(launched.launched());
    const auto row = [&] { return place(environment, "readingRow"); };
    const auto rowSays = [&](const std::string& key, const nlohmann::json& value) {
        const std::optional<nlohmann::json> seen = row();
        return seen && seen->value(key, nlohmann::json()) == value;
    };
    const std::string play = "\u25B6 Play";
    const std::string pause = "\u275A\u275A Pause";

    // The path typed over whatever the field holds, once it has the focus;
    // keys a busy display lost are typed again.
    const auto fieldSays = [&](const std::string& key, const nlohmann::json& value) {
        const std::optional<nlohmann::json> seen = place(environment, "readingField");
        return seen && seen->value(key, nlohmann::json()) == value;
    };
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        launched.app.raise(launched.main);
        launched.app.xdotool({"key", "ctrl+5"});
        if (!testsupport::waitUntil(10s, [&] { return fieldSays("focus", true); })) continue;
        launched.app.xdotool({"key", "ctrl+a"});
        launched.app.xdotool({"type", "--delay", "5", text.string()});
        typed = testsupport::waitUntil(10s, [&] { return fieldSays("text", text.string()); });
    }
    ASSERT_TRUE(typed) << "the Reading field did not take the path: "
                       << place(environment, "readingField").value_or(nlohmann::json()).dump();
    // Make Audio empties the field once it took the path.
    bool taken = false;
    for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
        launched.app.xdotool({"key", "Return"});
        taken = testsupport::waitUntil(10s, [&] { return fieldSays("text", ""); });
    }
    ASSERT_TRUE(taken) << "Return made no reading: " << place(environment, "readingField").value_or(nlohmann::json()).dump();
    ASSERT_TRUE(testsupport::waitUntil(60s, [&] { return rowSays("title", "River") && rowSays("primary", play); }))
        << "Make Audio listed no playable reading: " << row().value_or(nlohmann::json()).dump() << "; "
        << launched.app.errors();

    // Played from the row's primary button until its length is final (no
    // "…"), then paused with the play button of its playback line; a click
    // a busy display lost is made again.
    const auto clickUntil = [&](const std::function<std::pair<int, int>()>& place, const std::function<bool()>& done) {
        bool happened = false;
        for (int attempt = 0; attempt < 3 && !happened; ++attempt) {
            const auto [x, y] = place();
            clickAt(launched, x, y);
            happened = testsupport::waitUntil(20s, done);
        }
        return happened;
    };
    ASSERT_TRUE(clickUntil([&] { return std::pair(row()->value("x", 0), row()->value("y", 0)); }, [&] {
        const std::optional<nlohmann::json> seen = row();
        return seen && seen->value("seekBar", false) && clockSeconds(seen->value("total", "")).value_or(0) > 0;
    })) << "the playing row shows no seek bar: " << row().value_or(nlohmann::json()).dump();
    ASSERT_TRUE(rowSays("transport", pause)) << row()->dump();
    ASSERT_TRUE(clickUntil([&] { return std::pair(row()->value("transportX", 0), row()->value("transportY", 0)); },
                           [&] { return rowSays("transport", play); }))
        << row()->dump();

    const nlohmann::json paused = *row();
    const int length = clockSeconds(paused.value("total", "")).value_or(0);
    ASSERT_GT(length, 24) << "a page step and the place clicked are too close in a reading this short";
    const int from = paused.value("trackFrom", 0);
    const int to = paused.value("trackTo", 0);
    ASSERT_GT(to - from, 40) << paused.dump();
    // Clicked again only while the position has not moved at all: a second
    // page step must not pass for the place.
    ASSERT_TRUE(clickUntil([&] { return std::pair(from + (to - from) * 3 / 4, paused.value("trackY", 0)); },
                           [&] { return row()->value("elapsed", "") != paused.value("elapsed", ""); }))
        << "the click on the seek bar moved nothing: " << row()->dump();
    const double expected = length * 0.75;
    const bool there = testsupport::waitUntil(10s, [&] {
        const std::optional<int> shown = clockSeconds(row()->value("elapsed", ""));
        return shown && std::abs(*shown - expected) <= 2;
    });
    EXPECT_TRUE(there) << "the click on the seek bar went to " << row()->value("elapsed", "") << " of "
                       << paused.value("total", "") << ", not about " << expected << " s";
}

// Without a file manager (no session bus, so no file manager service; no
// xdg-open, or one that finds no application for folders), the Reading
// section's Open Folder tells the user in the section, naming the folder.
TEST(MurmelReading, OpenFolderWithoutAFileManagerSaysSoNamingTheFolder) {
    struct Case {
        const char* name;
        // xdg-open's exit status; none: there is no xdg-open.
        std::optional<int> xdgOpen;
    };
    const std::vector<Case> cases{{"no xdg-open", std::nullopt}, {"xdg-open opens nothing", 3}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DesktopEnvironment environment = setUpHome(item.xdgOpen ? "reading-folder-fails" : "reading-no-file-manager");
        const std::filesystem::path home = environment.at("HOME");
        std::filesystem::create_directories(home / "Music" / "Murmel" / "Readings");
        const std::filesystem::path bin = home / "bin";
        std::filesystem::create_directories(bin);
        if (item.xdgOpen) {
            std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (home / "asked").string()
                                            << "\"\nexit " << *item.xdgOpen << "\n";
            std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        }
        environment["PATH"] = bin.string();
        environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/murmel-no-bus";
        LaunchedApp launched(environment, watchedApp());
        ASSERT_TRUE(launched.launched());
        const auto field = [&] { return place(environment, "readingField"); };
        const std::string expected =
            "No file manager opened \u201C~/Music/Murmel/Readings\u201D: install one, or open the folder yourself.";
        bool told = false;
        // A key or a click a busy display lost is given again.
        for (int attempt = 0; attempt < 3 && !told; ++attempt) {
            launched.app.raise(launched.main);
            launched.app.xdotool({"key", "ctrl+5"});
            if (!testsupport::waitUntil(10s, [&] {
                    const std::optional<nlohmann::json> seen = field();
                    return seen && seen->value("openFolderShown", false);
                })) {
                continue;
            }
            clickAt(launched, field()->value("openFolderX", 0), field()->value("openFolderY", 0));
            told = testsupport::waitUntil(20s, [&] { return field() && field()->value("message", "") == expected; });
        }
        EXPECT_TRUE(told) << "Open Folder said: " << field().value_or(nlohmann::json()).dump() << "; "
                          << launched.app.errors();
        if (item.xdgOpen) {
            std::ifstream asked(home / "asked");
            std::string address;
            std::getline(asked, address);
            EXPECT_EQ(address, "file://" + (home / "Music" / "Murmel" / "Readings").string())
                << "xdg-open was not asked for the folder";
        }
    }
}

}  // namespace MurmelReadingTests
}  // namespace auren
