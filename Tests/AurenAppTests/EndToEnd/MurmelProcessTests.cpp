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
#include "EndToEnd/DesktopApp.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingLibrary/ReadingFileVersion.hpp"
#include "AurenContent/ReadingLibrary/ReadingIndex.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryStore.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace MurmelProcessTests {

using apptests::AppDisplay;

// One running `Murmel` under the fixture's display, with its own scratch
// home; killed when the test ends without having quit it.
using RunningApp = apptests::DesktopApp;

std::filesystem::path logsFor(const std::map<std::string, std::string>& environment) {
    return std::filesystem::path(environment.at("HOME")) / "logs";
}

void storeDefaults(const std::map<std::string, std::string>& environment, const nlohmann::json& values) {
    const std::filesystem::path folder = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "defaults.json") << values.dump();
}

// Opens the tray icon's menu with a right click (a left click reopens the
// main window) and chooses "Quit Murmel" from the keyboard: Up from no
// item reaches the last one, the quit item.
// The launch with dictation off shows the main window on Settings first: the
// menu is looked for once that window is up. A menu whose keyboard grab the
// display has not yet granted lets the keys pass it by: the menu is then
// closed and opened again, a few times at most. The app's exit status, or
// none when it still runs.
std::optional<int> quitFromTray(RunningApp& app, const std::string& icon) {
    EXPECT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] { return app.visibleWindows().size() >= 2; }))
        << "the main window did not open at launch";
    for (int attempt = 0; attempt < 3 && !app.exited(); ++attempt) {
        const std::vector<std::string> before = app.visibleWindows();
        app.xdotool({"mousemove", "--window", icon, "8", "8", "click", "3"});
        const bool opened = testsupport::waitUntil(std::chrono::seconds(30), [&] {
            for (const std::string& window : app.visibleWindows()) {
                if (std::find(before.begin(), before.end(), window) == before.end()) return true;
            }
            return false;
        });
        EXPECT_TRUE(opened) << "the tray menu did not open";
        if (!opened) return std::nullopt;
        app.xdotool({"key", "Up", "Return"});
        if (const std::optional<int> status = app.waitForExit(std::chrono::seconds(10))) return status;
        app.xdotool({"key", "Escape"});
    }
    return app.waitForExit(std::chrono::seconds(10));
}

TEST(MurmelProcess, StartsInTheTrayAndQuitsFromItsMenu) {
    const auto environment = AppDisplay::shared().freshHome("quit");
    RunningApp app(environment);
    const std::optional<std::string> icon = app.waitForTrayIcon();
    ASSERT_TRUE(icon.has_value()) << "no tray icon of the app appeared; its errors: " << app.errors();

    const std::optional<int> status = quitFromTray(app, *icon);
    ASSERT_TRUE(status.has_value()) << "the app still runs after Quit Murmel";
    EXPECT_EQ(*status, 0) << app.errors();
}

// A signal that asks the app to end takes the Quit path: with nothing open
// the app tears down and exits 0 instead of dying by the signal. A terminal
// that goes away sends SIGHUP; a logout sends SIGTERM to every process of
// the session at once (here the app's process group).
TEST(MurmelProcess, TerminationSignalsQuitAsTheQuitItemDoes) {
    struct Case {
        const char* name;
        int signalNumber;
        bool wholeGroup;
    };
    for (const Case& c : {Case{"sigterm", SIGTERM, false}, Case{"sigint", SIGINT, false}, Case{"sighup", SIGHUP, false},
                          Case{"logout", SIGTERM, true}}) {
        SCOPED_TRACE(c.name);
        const auto environment = AppDisplay::shared().freshHome(std::string("quit-") + c.name);
        RunningApp app(environment);
        ASSERT_TRUE(app.waitForTrayIcon().has_value()) << "no tray icon; its errors: " << app.errors();
        // The launch is over once its main window shows.
        ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] { return app.visibleWindows().size() >= 2; }));
        ASSERT_EQ(::kill(c.wholeGroup ? -app.pid() : app.pid(), c.signalNumber), 0);
        const std::optional<int> status = app.waitForExit(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value()) << "the app still runs after the signal";
        EXPECT_EQ(*status, 0) << app.errors();
    }
}

TEST(MurmelProcess, CheckPrintsTheFiveKeysWhileAnotherCopyRuns) {
    const auto environment = AppDisplay::shared().freshHome("check");
    storeDefaults(environment, {{"shortcut", "controlOptionSpace"}});
    RunningApp app(environment);
    ASSERT_TRUE(app.waitForTrayIcon().has_value()) << app.errors();

    const auto checked = apptests::runProgram(AUREN_MURMEL_APP_PATH, {"--check", "extra"}, environment,
                                              logsFor(environment) / "check.out");

    ASSERT_EQ(checked.status, 0);
    ASSERT_FALSE(checked.output.empty());
    EXPECT_EQ(checked.output.back(), '\n');
    const nlohmann::json document = nlohmann::json::parse(checked.output);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) {
        keys.push_back(key);
        EXPECT_TRUE(value.is_string()) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"accessibility", "bundleIdentifier", "defaultShortcut",
                                              "inputMonitoring", "microphone"}));
    EXPECT_EQ(document["defaultShortcut"], "rightOption");
    EXPECT_EQ(document["bundleIdentifier"], "ca.tavaro.auren.app");
    // Xvfb has XTEST and XInput 2.
    EXPECT_EQ(document["accessibility"], "granted");
    EXPECT_EQ(document["inputMonitoring"], "granted");
    // Keys in the order printed, one member a line.
    EXPECT_LT(checked.output.find("\"accessibility\""), checked.output.find("\"bundleIdentifier\""));
    EXPECT_EQ(std::count(checked.output.begin(), checked.output.end(), '\n'), 7);
    EXPECT_FALSE(app.exited());
}

TEST(MurmelProcess, CheckWithoutADisplayGrantsNothing) {
    auto environment = AppDisplay::shared().freshHome("check-no-display");
    environment["DISPLAY"] = "";
    const auto checked = apptests::runProgram(AUREN_MURMEL_APP_PATH, {"--check"}, environment,
                                              logsFor(environment).string() + "-check.out");
    ASSERT_EQ(checked.status, 0);
    const nlohmann::json document = nlohmann::json::parse(checked.output);
    EXPECT_EQ(document["accessibility"], "notGranted");
    EXPECT_EQ(document["inputMonitoring"], "notGranted");
}

// Without a display `--help` prints the usage, and a plain launch says in
// one sentence what is missing and ends with 1, instead of the toolkit's
// abort.
TEST(MurmelProcess, HelpPrintsTheUsageAndALaunchWithoutADisplaySaysWhy) {
    auto environment = AppDisplay::shared().freshHome("no-display");
    environment["DISPLAY"] = "";
    environment.erase("QT_QPA_PLATFORM");
    const auto helped = apptests::runProgram(AUREN_MURMEL_APP_PATH, {"--help"}, environment,
                                             logsFor(environment).string() + "-help.out");
    EXPECT_EQ(helped.status, 0);
    EXPECT_EQ(helped.output.rfind("Usage: Murmel [--check]\n", 0), 0u) << helped.output;
    EXPECT_NE(helped.output.find("--check"), std::string::npos) << helped.output;

    apptests::StartedProgram launched({.program = AUREN_MURMEL_APP_PATH,
                                       .environment = environment,
                                       .logs = logsFor(environment),
                                       .name = "no-display"});
    EXPECT_EQ(launched.waitForExit(std::chrono::seconds(60)), std::optional<int>(1));
    EXPECT_EQ(launched.errors(),
              "Murmel needs a desktop session to open its windows: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
}

TEST(MurmelProcess, ASecondCopyExitsAtOnceAndTheFirstKeepsRunning) {
    const auto environment = AppDisplay::shared().freshHome("second");
    RunningApp first(environment);
    const std::optional<std::string> icon = first.waitForTrayIcon();
    ASSERT_TRUE(icon.has_value()) << first.errors();

    RunningApp second(environment, "second");
    const std::optional<int> status = second.waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the second copy kept running";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(apptests::readAll(logsFor(environment) / "second.out"), "");

    EXPECT_FALSE(first.exited());
    const std::vector<std::string> windows = first.visibleWindows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), *icon), windows.end());
    const std::optional<int> firstStatus = quitFromTray(first, *icon);
    ASSERT_TRUE(firstStatus.has_value()) << "the first copy still runs after Quit Murmel";
    EXPECT_EQ(*firstStatus, 0);
}

// The Reading list's folder of a scratch home.
std::filesystem::path readingStore(const std::map<std::string, std::string>& environment) {
    return std::filesystem::path(environment.at("XDG_DATA_HOME")) / "Auren/ReadingLibrary";
}

// The list as its file holds it now, read without the store's lock.
std::vector<ReadingEntry> storedReadings(const std::filesystem::path& store) {
    std::ifstream file(store / "library.json");
    const nlohmann::json parsed = nlohmann::json::parse(file, nullptr, false);
    if (parsed.is_discarded()) return {};
    return JSONReader(parsed).decode<ReadingIndex>().entries;
}

// espeak-ng's first English voice; empty without one.
std::string englishEspeakVoice() {
    const NativeSpeechRenderer system({}, NativeSpeechRenderer::Services::system(testsupport::testEnv()));
    for (const VoiceDescriptor& described : system.voices()) {
        if (described.id.starts_with("espeak-ng:") && described.language.starts_with("en")) return described.id;
    }
    return {};
}

// A list of one reading of `text` in `voice`, kept for the next launch.
void keepForTheNextLaunch(const std::filesystem::path& store, const std::filesystem::path& text,
                          const std::string& voice, const std::string& title) {
    ReadingEntry kept = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(978'307'200),
                                           ReadingSource::file(text.string()), voice, 1.0);
    kept.title = title;
    kept.resumeOnLaunch = true;
    ReadingLibraryStore earlier(store.string(), testsupport::testEnv());
    (void)earlier.load();
    earlier.save({kept}, false);
}

// A Reading list an earlier run left: oldest first, a reading that was
// being made and not kept, and a finished one whose deletion was cut short.
struct EarlierReadings {
    std::filesystem::path store;
    std::filesystem::path audio;

    explicit EarlierReadings(const std::map<std::string, std::string>& environment)
        : store(readingStore(environment)),
          audio(std::filesystem::path(environment.at("HOME")) / "Music/Murmel/Readings/Marked.m4a") {
        std::filesystem::create_directories(audio.parent_path());
        std::ofstream(audio) << "audio of Marked";
        ReadingEntry marked = at("Marked", 4, ReadingEntry::State::done);
        marked.output = audio.string();
        marked.outputSHA256 = SHA256::hex("audio of Marked");
        marked.outputIdentity = ReadingLibrary::FileVersion::of(audio.string())->identity;
        marked.deletePending = true;
        ReadingLibraryStore earlier(store.string(), testsupport::testEnv());
        (void)earlier.load();
        earlier.save({at("Older", 1, ReadingEntry::State::done), at("Unfinished", 2, ReadingEntry::State::queued),
                      at("Newer", 3, ReadingEntry::State::done), marked},
                     false);
    }

    static ReadingEntry at(const std::string& title, std::int64_t seconds, ReadingEntry::State state) {
        ReadingEntry entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(978'307'200 + seconds),
                                                ReadingSource::web("https://example.com/" + title), std::nullopt, 1.0);
        entry.title = title;
        entry.state = state;
        return entry;
    }

    std::vector<ReadingEntry> stored() const { return storedReadings(store); }
    std::vector<std::string> titles() const {
        std::vector<std::string> names;
        for (const ReadingEntry& entry : stored()) names.push_back(entry.title);
        return names;
    }
};

TEST(MurmelProcessReadingList, TheLaunchTakesUpTheListAnEarlierRunLeftAndQuittingKeepsIt) {
    const auto environment = AppDisplay::shared().freshHome("reading-list");
    const EarlierReadings earlier(environment);
    const std::filesystem::path trash = std::filesystem::path(environment.at("XDG_DATA_HOME")) / "Trash";
    RunningApp app(environment);
    const std::optional<std::string> icon = app.waitForTrayIcon();
    ASSERT_TRUE(icon.has_value()) << app.errors();

    // Shown newest first and saved so; the unfinished reading stopped; the
    // interrupted deletion finished, its audio book in the Trash.
    const std::vector<std::string> shown{"Newer", "Unfinished", "Older"};
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] { return earlier.titles() == shown; }))
        << app.errors();
    EXPECT_FALSE(std::filesystem::exists(earlier.audio));
    EXPECT_TRUE(std::filesystem::exists(trash / "files/Marked.m4a"));
    const std::string info = apptests::readAll(trash / "info/Marked.m4a.trashinfo");
    EXPECT_NE(info.find("Path=" + earlier.audio.string() + "\n"), std::string::npos) << info;
    const std::vector<ReadingEntry> launched = earlier.stored();
    EXPECT_EQ(launched[1].state, ReadingEntry::State::stopped);
    EXPECT_EQ(launched[1].message, "Murmel quit while this reading was being made.");

    const std::optional<int> status = quitFromTray(app, *icon);
    ASSERT_TRUE(status.has_value()) << "the app still runs after Quit Murmel";
    EXPECT_EQ(*status, 0) << app.errors();
    EXPECT_EQ(earlier.stored(), launched);
}

// A reading kept for the next launch is made by the launched app itself:
// a system voice speaks it and its audio book lands in the Readings folder.
TEST(MurmelProcessReadingList, AReadingKeptForTheNextLaunchIsMadeIntoItsAudioBook) {
    const auto environment = AppDisplay::shared().freshHome("reading-made");
    const std::filesystem::path home(environment.at("HOME"));
    const std::filesystem::path text = home / "Documents/Kept.txt";
    std::filesystem::create_directories(text.parent_path());
    std::ofstream(text) << "A short reading kept for the next launch.\n";
    const std::string voice = englishEspeakVoice();
    ASSERT_FALSE(voice.empty()) << "no English espeak-ng voice";
    const std::filesystem::path store = readingStore(environment);
    keepForTheNextLaunch(store, text, voice, "Kept");
    const auto stored = [&store] { return storedReadings(store); };
    RunningApp app(environment);
    const std::optional<std::string> icon = app.waitForTrayIcon();
    ASSERT_TRUE(icon.has_value()) << app.errors();

    const auto ended = [&] {
        const std::vector<ReadingEntry> entries = stored();
        return entries.size() == 1 && !entries[0].isActive();
    };
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(120), ended)) << app.errors();
    const ReadingEntry made = stored().at(0);
    EXPECT_EQ(made.state, ReadingEntry::State::done) << made.message.value_or("") << app.errors();
    ASSERT_TRUE(made.output.has_value());
    EXPECT_EQ(std::filesystem::path(*made.output).parent_path(), home / "Music/Murmel/Readings");
    ASSERT_TRUE(std::filesystem::exists(*made.output));
    EXPECT_EQ(made.outputSHA256, SHA256::hex(apptests::readAll(*made.output)));

    const std::optional<int> status = quitFromTray(app, *icon);
    ASSERT_TRUE(status.has_value()) << "the app still runs after Quit Murmel";
    EXPECT_EQ(*status, 0) << app.errors();
}

// Quitting while a reading is made asks first; Keep Rendering quits and the
// next launch takes the reading up again and finishes it.
TEST(MurmelProcessReadingList, KeepRenderingAtQuitContinuesTheReadingAtTheNextLaunch) {
    const auto environment = AppDisplay::shared().freshHome("reading-kept-at-quit");
    const std::filesystem::path home(environment.at("HOME"));
    const std::filesystem::path text = home / "Documents/Long.txt";
    std::filesystem::create_directories(text.parent_path());
    {
        std::ofstream file(text);
        for (int line = 1; line <= 120; ++line) {
            file << "This is sentence number " << line << " of a reading long enough to be quit while it is made.\n";
        }
    }
    const std::string voice = englishEspeakVoice();
    ASSERT_FALSE(voice.empty()) << "no English espeak-ng voice";
    const std::filesystem::path store = readingStore(environment);
    keepForTheNextLaunch(store, text, voice, "Long");
    const auto stored = [&store] { return storedReadings(store); };
    {
        RunningApp app(environment);
        const std::optional<std::string> icon = app.waitForTrayIcon();
        ASSERT_TRUE(icon.has_value()) << app.errors();
        ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] { return app.visibleWindows().size() >= 2; }))
            << "the main window did not open at launch";
        ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(60), [&] {
            const std::vector<ReadingEntry> entries = stored();
            return entries.size() == 1 && entries[0].state == ReadingEntry::State::rendering;
        })) << app.errors();

        // Quit Murmel from the tray menu; the question comes up in a window
        // of its own, and Return there keeps rendering.
        const auto windowName = [&](const std::string& window) {
            std::string name = apptests::runProgram("/usr/bin/xdotool", {"getwindowname", window}, app.environment(),
                                                    logsFor(environment) / "name.out")
                                   .output;
            while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
            return name;
        };
        std::optional<std::string> question;
        for (int attempt = 0; attempt < 3 && !question; ++attempt) {
            const std::vector<std::string> before = app.visibleWindows();
            app.xdotool({"mousemove", "--window", *icon, "8", "8", "click", "3"});
            ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] {
                return app.visibleWindows().size() > before.size();
            })) << "the tray menu did not open";
            // The menu's own window is not the question.
            const std::vector<std::string> withMenu = app.visibleWindows();
            app.xdotool({"key", "Up", "Return"});
            testsupport::waitUntil(std::chrono::seconds(10), [&] {
                for (const std::string& window : app.visibleWindows()) {
                    if (std::find(withMenu.begin(), withMenu.end(), window) == withMenu.end() &&
                        windowName(window) == "Murmel") {
                        question = window;
                        return true;
                    }
                }
                return false;
            });
            if (!question) app.xdotool({"key", "Escape"});
        }
        ASSERT_TRUE(question.has_value()) << "the quit question did not come up";
        ASSERT_FALSE(app.exited()) << "the app quit without asking";
        const std::optional<int> status = [&]() -> std::optional<int> {
            for (int attempt = 0; attempt < 3; ++attempt) {
                app.xdotool({"windowactivate", "--sync", *question});
                app.xdotool({"key", "Return"});
                if (const std::optional<int> ended = app.waitForExit(std::chrono::seconds(10))) return ended;
            }
            return std::nullopt;
        }();
        ASSERT_TRUE(status.has_value()) << "the app still runs after Keep Rendering";
        EXPECT_EQ(*status, 0) << app.errors();
    }
    const std::vector<ReadingEntry> atQuit = stored();
    ASSERT_EQ(atQuit.size(), 1u);
    EXPECT_TRUE(atQuit[0].resumeOnLaunch);
    EXPECT_TRUE(atQuit[0].isActive());

    RunningApp again(environment);
    const std::optional<std::string> icon = again.waitForTrayIcon();
    ASSERT_TRUE(icon.has_value()) << again.errors();
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(240), [&] {
        const std::vector<ReadingEntry> entries = stored();
        return entries.size() == 1 && !entries[0].isActive();
    })) << again.errors();
    const ReadingEntry made = stored().at(0);
    EXPECT_EQ(made.state, ReadingEntry::State::done) << made.message.value_or("") << again.errors();
    ASSERT_TRUE(made.output.has_value());
    EXPECT_TRUE(std::filesystem::exists(*made.output));
    const std::optional<int> status = quitFromTray(again, *icon);
    ASSERT_TRUE(status.has_value()) << "the app still runs after Quit Murmel";
    EXPECT_EQ(*status, 0) << again.errors();
}

}  // namespace MurmelProcessTests
}  // namespace auren
