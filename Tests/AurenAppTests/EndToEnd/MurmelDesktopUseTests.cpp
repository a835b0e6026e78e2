#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/DesktopApp.hpp"
#include "EndToEnd/LaunchedApp.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/WaitUntil.hpp"

// The built Murmel as a user meets it in the first hour, driven by X input
// events on the fixture's display: pop-ups and Escape, the tray menu, the
// first launch, a file chosen in a file dialog, reading another
// application's selection aloud.
namespace auren {
namespace MurmelDesktopUseTests {

using apptests::AppDisplay;
using apptests::DesktopApp;
using apptests::DesktopEnvironment;
using apptests::LaunchedApp;
using apptests::setUpHome;
using apptests::storedDefault;
using namespace std::chrono_literals;

// ---- Escape over a pop-up ----

// Escape pressed over each kind of pop-up closes that pop-up alone: the
// main window under it stays. The Settings section's Language pop-up is
// clicked where Settings shows it in the window's size at launch. On a
// busy display a pop-up may still close by itself between the check that
// it is open and the key, and Escape then closes the main window as it
// should: each kind is tried on a new launch, three times at most.
TEST(MurmelEscape, EscapeOverAPopUpClosesOnlyThePopUp) {
    struct Case {
        const char* name;
        std::function<void(const LaunchedApp&)> open;
    };
    const std::vector<Case> cases{
        {"the tray menu", [](const LaunchedApp& launched) { launched.openTrayMenu(); }},
        {"a menu of the menu bar", [](const LaunchedApp& launched) { launched.click(30, 8); }},
        {"the list of a combo box",
         [](const LaunchedApp& launched) { launched.click(launched.app.size(launched.main).first - 136, 227); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        std::vector<std::string> failures;
        for (int attempt = 0; attempt < 3; ++attempt) {
            LaunchedApp launched(setUpHome("escape-popups"));
            ASSERT_TRUE(launched.launched());
            ASSERT_EQ(launched.app.size(launched.main).first, 880)
                << "the main window's size at launch changed; the Language pop-up is placed for 880x580";
            const std::string failure =
                apptests::escapeOverPopUp(launched, launched.main, [&] { item.open(launched); });
            if (failure.empty()) break;
            failures.push_back(failure);
        }
        EXPECT_LT(failures.size(), 3u) << testing::PrintToString(failures);
    }
}

// ---- The tray menu ----

// Idle, the tray menu starts a meeting and switches dictation on and off:
// "Start Recording…" comes first, "Turn On Dictation" or "Turn Off
// Dictation" after the status line.
TEST(MurmelTray, TheIdleMenuStartsAMeetingAndSwitchesDictation) {
    testsupport::PrivatePulseServer server;
    DesktopEnvironment environment = setUpHome("tray-idle");
    environment["PULSE_SERVER"] = server.serverAddress();
    LaunchedApp launched(environment);
    ASSERT_TRUE(launched.launched());

    std::optional<std::string> panel;
    ASSERT_TRUE(launched.chooseFromTrayMenu({"Down"}, [&] {
        panel = launched.app.window("New Meeting Recording");
        return panel.has_value();
    })) << "Start Recording\u2026 opened no New Meeting Recording panel";
    launched.app.raise(*panel);
    launched.app.xdotool({"key", "Escape"});
    ASSERT_TRUE(testsupport::waitUntil(10s, [&] { return !launched.app.shows(*panel); }));

    const auto dictation = [&] { return storedDefault(environment, "dictationEnabled").value_or(false) == true; };
    ASSERT_TRUE(launched.chooseFromTrayMenu({"Down", "Down"}, dictation))
        << "Turn On Dictation did not switch dictation on; the app's errors: " << launched.app.errors();
    EXPECT_TRUE(launched.chooseFromTrayMenu({"Down", "Down"}, [&] { return !dictation(); }))
        << "Turn Off Dictation did not switch dictation off";
}

// ---- The first launch ----

// An empty home on a desktop with a microphone: the microphone and
// Accessibility count as granted without being asked, and the first launch
// still opens the setup assistant.
TEST(MurmelFirstLaunch, AnEmptyHomeWithAMicrophoneOpensTheSetupAssistant) {
    testsupport::PrivatePulseServer server;
    DesktopEnvironment environment = AppDisplay::shared().freshHome("first-launch");
    environment["PULSE_SERVER"] = server.serverAddress();
    environment["LANG"] = "en_US.UTF-8";
    DesktopApp app(environment);
    ASSERT_TRUE(app.waitForTrayIcon().has_value()) << app.errors();
    const std::optional<std::string> assistant = app.waitForWindow("Murmel Setup Assistant", 60s);
    std::vector<std::string> shown;
    for (const std::string& window : app.visibleWindows()) shown.push_back(app.name(window));
    EXPECT_TRUE(assistant.has_value()) << "the first launch showed no setup assistant; its windows: "
                                       << testing::PrintToString(shown);
    EXPECT_FALSE(storedDefault(environment, "setupAssistantDone").value_or(false) == true);
}

// ---- A file chosen in a file dialog ----

// The sources of the readings the Reading list's file holds, in its order
// (one member named by the kind of source: "file" with the file's URL,
// "selection"...).
std::vector<nlohmann::json> readingSources(const DesktopEnvironment& environment) {
    std::ifstream file(std::filesystem::path(environment.at("XDG_DATA_HOME")) / "Auren/ReadingLibrary/library.json");
    const nlohmann::json stored = nlohmann::json::parse(file, nullptr, false);
    std::vector<nlohmann::json> sources;
    if (!stored.is_object() || !stored.contains("entries")) return sources;
    for (const nlohmann::json& entry : stored.at("entries")) sources.push_back(entry.value("source", nlohmann::json()));
    return sources;
}

std::string sourceKind(const nlohmann::json& source) {
    return source.is_object() && !source.empty() ? source.begin().key() : std::string();
}

// Reading → Choose File… (the field has the focus in Reading, the button
// follows it), a document chosen in the dialog either by typing its path or
// by a double click on it in its folder, then Return (Make Audio): the
// reading of that document is listed.
TEST(MurmelFileDialogs, TheDocumentChosenForReadingIsTakenTypedOrDoubleClicked) {
    struct Case {
        const char* name;
        bool typed;
    };
    const std::vector<Case> cases{{"the path typed", true}, {"a double click", false}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const DesktopEnvironment environment = setUpHome(item.typed ? "choose-typed" : "choose-clicked");
        const std::filesystem::path folder = std::filesystem::path(environment.at("HOME")) / "Documents";
        const std::filesystem::path document = folder / "Chosen notes.txt";
        std::filesystem::create_directories(folder);
        std::ofstream(document) << "A short text chosen in the file dialog.\n";
        LaunchedApp launched(environment);
        ASSERT_TRUE(launched.launched());

        const std::string title = "Choose a Document";
        std::optional<std::string> dialog;
        for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
            launched.app.raise(launched.main);
            launched.app.xdotool({"key", "ctrl+5"});
            launched.app.xdotool({"key", "Tab", "space"});
            dialog = launched.app.waitForWindow(title, 10s);
        }
        ASSERT_TRUE(dialog.has_value()) << "Choose File\u2026 opened no file dialog";
        launched.app.raise(*dialog);
        // The dialog's file name field has the focus.
        launched.app.xdotool({"type", "--delay", "5", (item.typed ? document : folder).string()});
        launched.app.xdotool({"key", "Return"});
        if (!item.typed) {
            // The folder shows its one document in the first row.
            bool chosen = false;
            for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
                launched.app.xdotool({"mousemove", "--window", *dialog, "150", "70", "click", "--repeat", "2",
                                      "--delay", "60", "1"});
                chosen = testsupport::waitUntil(10s, [&] { return !launched.app.shows(*dialog); });
            }
        }
        ASSERT_TRUE(testsupport::waitUntil(10s, [&] { return !launched.app.shows(*dialog); }))
            << "the dialog stayed open";
        // The field holds the document: Return makes its reading.
        launched.app.raise(launched.main);
        const std::string url = "file://" + document.string();
        const std::string encoded = "file://" + folder.string() + "/Chosen%20notes.txt";
        bool listed = false;
        for (int attempt = 0; attempt < 3 && !listed; ++attempt) {
            launched.app.xdotool({"key", "Return"});
            listed = testsupport::waitUntil(10s, [&] {
                const std::vector<nlohmann::json> sources = readingSources(environment);
                return sources.size() == 1 && sourceKind(sources[0]) == "file" &&
                       (sources[0]["file"].value("_0", "") == encoded || sources[0]["file"].value("_0", "") == url);
            });
        }
        EXPECT_TRUE(listed) << "the chosen document was not taken; the list holds "
                            << nlohmann::json(readingSources(environment)).dump();
    }
}

// ---- Reading the selection aloud ----

// Another application's window with its selection, active; it grabs the
// keyboard on request, as a password prompt does.
struct NotesWindow {
    testsupport::ChildProcess process;

    explicit NotesWindow(const std::string& selected)
        : process(std::string(AUREN_TEST_HELPERS_DIR) + "/notes_window",
                  {AppDisplay::shared().display, "Notes", selected}) {
        EXPECT_EQ(process.readLine(), "ready");
    }
    bool grab() {
        process.send("grab");
        return process.readLine() == "grabbed";
    }
    bool ungrab() {
        process.send("ungrab");
        return process.readLine() == "ungrabbed";
    }
};

// Ctrl+Alt+Super+R over a line selected in another application's window
// makes a reading of it, though the key is held a while as a user holds it
// (the app's own grab of the chord is no secure input); pressed while
// another client holds the keyboard it makes nothing.
TEST(MurmelReadAloud, TheChordReadsTheSelectionOfAnotherWindowAndNotUnderAKeyboardGrab) {
    const std::vector<std::string> chord{"+Control_L", "+Alt_L", "+Super_L", "+r"};
    const std::vector<std::string> released{"-r", "-Super_L", "-Alt_L", "-Control_L"};
    LaunchedApp launched(setUpHome("read-aloud", {{"openWindowAtLaunch", false}}));
    ASSERT_TRUE(launched.launched());
    NotesWindow notes("Hello from the editor.");
    const DesktopEnvironment& environment = launched.app.environment();

    // Under a keyboard grab the chord reaches the grabbing client alone.
    ASSERT_TRUE(notes.grab());
    std::vector<std::string> pressed = chord;
    pressed.insert(pressed.end(), released.begin(), released.end());
    ASSERT_EQ(launched.app.keys(pressed), 0);
    ASSERT_TRUE(notes.ungrab());

    // Held until the app shows something (its notice), for a second at
    // most, then released.
    const std::vector<std::string> before = launched.app.visibleWindows();
    ASSERT_EQ(launched.app.keys(chord), 0);
    testsupport::waitUntil(1s, [&] { return !launched.app.newWindows(before).empty(); });
    ASSERT_EQ(launched.app.keys(released), 0);
    ASSERT_TRUE(testsupport::waitUntil(30s, [&] { return !readingSources(environment).empty(); }))
        << "the selection made no reading; the app's errors: " << launched.app.errors();
    const std::vector<nlohmann::json> sources = readingSources(environment);
    ASSERT_EQ(sources.size(), 1u) << nlohmann::json(sources).dump();
    EXPECT_EQ(sourceKind(sources[0]), "selection") << sources[0].dump();
}

}  // namespace MurmelDesktopUseTests
}  // namespace auren
