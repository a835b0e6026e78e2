#include <QLineEdit>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MurmelDictationTests {

using apptests::AppDisplay;

// `Murmel` itself under the fixture's display with a scratch home, its
// microphone the private sound server's fed one; killed when the test ends.
class DictatingApp {
public:
    explicit DictatingApp(const std::map<std::string, std::string>& environment)
        : program_({.program = AUREN_MURMEL_APP_PATH,
                    .environment = environment,
                    .logs = std::filesystem::path(environment.at("HOME")) / "logs"}) {}

    std::string errors() const { return program_.errors(); }
    bool running() const { return program_.alive(); }
    int pid() const { return program_.pid(); }
    // How many lines of its log contain `text`.
    std::size_t logged(const std::string& text) const {
        const std::string log = errors();
        std::size_t count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
        return count;
    }

private:
    apptests::StartedProgram program_;
};

int pressKeys(std::vector<std::string> steps) {
    steps.insert(steps.begin(), AppDisplay::shared().display);
    return testsupport::ChildProcess::run(std::string(AUREN_TEST_HELPERS_DIR) + "/xtest_keys", steps);
}

// Whether `pid` records the microphone for a dictation: its stream
// "Microphone" runs (not corked). The microphone's permission check, made at
// launch and at each press before the recognizer loads, opens a corked
// stream of its own, which is not the dictation listening.
bool listens(const testsupport::PrivatePulseServer& server, int pid) {
    std::istringstream lines(server.pactl({"list", "source-outputs"}));
    bool corked = true;
    bool microphone = false;
    bool ours = false;
    const auto found = [&] { return !corked && microphone && ours; };
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        const std::string text = start == std::string::npos ? std::string() : line.substr(start);
        if (text.starts_with("Source Output #")) {
            if (found()) return true;
            corked = true;
            microphone = false;
            ours = false;
        } else if (text == "Corked: no") {
            corked = false;
        } else if (text == "media.name = \"Microphone\"") {
            microphone = true;
        } else if (text == "application.process.id = \"" + std::to_string(pid) + "\"") {
            ours = true;
        }
    }
    return found();
}

// Runs Qt's events until `condition` holds, at most `limit`.
bool waitFor(const std::function<bool()>& condition, int limit = 60000) { return QTest::qWaitFor(condition, limit); }

// The press, the microphone and the speech each wait for what the app shows
// of them, so that a slow start (a busy machine, a recognizer loading) is
// waited for rather than spoken over.
TEST(MurmelDictation, HelloWorldSpokenWhileControlAltSpaceIsHeldIsTypedIntoTheFocusedLineEditOnce) {
    apptests::testApplication();
    testsupport::PrivatePulseServer server;
    // A microphone that hears what plays into the sink "voicefeed".
    server.loadModule("module-null-sink", {"sink_name=voicefeed", "rate=16000", "channels=1", "channel_map=mono"});
    server.loadModule("module-remap-source",
                      {"source_name=voicemic", "master=voicefeed.monitor", "channels=1", "channel_map=mono"});
    server.setDefaultSource("voicemic");
    auto environment = AppDisplay::shared().freshHome("murmel-dictation");
    environment["PULSE_SERVER"] = server.serverAddress();
    environment["AUREN_LOG"] = "1";
    environment["LANG"] = "en_US.UTF-8";
    const std::filesystem::path config = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
    std::filesystem::create_directories(config);
    std::ofstream(config / "defaults.json") << nlohmann::json{{"dictationEnabled", true},
                                                              {"shortcut", "controlOptionSpace"},
                                                              {"setupAssistantDone", true},
                                                              {"openWindowAtLaunch", false},
                                                              {"dictationLocale", "en-US"}}
                                                   .dump();
    // The sentence with a second of silence on either side, as a speaker
    // pauses before and after it.
    const std::filesystem::path spoken = std::filesystem::path(environment.at("HOME")) / "hello.wav";
    const std::filesystem::path clip = std::filesystem::path(environment.at("HOME")) / "padded.wav";
    ASSERT_EQ(testsupport::ChildProcess::run("/usr/bin/flite", {"-voice", "slt", "-t", "hello world", "-o", spoken.string()}),
              0);
    ASSERT_EQ(testsupport::ChildProcess::run("/usr/bin/ffmpeg", {"-loglevel", "error", "-i", spoken.string(), "-af",
                                                                 "adelay=1000,apad=pad_dur=1.5", clip.string()}),
              0);

    QLineEdit edit;
    edit.setWindowTitle("MurmelDictation");
    edit.resize(400, 40);
    edit.show();
    ASSERT_TRUE(waitFor([&] {
        if (!edit.isActiveWindow()) edit.activateWindow();
        edit.setFocus();
        return edit.isActiveWindow() && edit.hasFocus();
    }));

    DictatingApp app(environment);
    // Dictation is on once the key is watched; the status line and the log
    // say why when it is not.
    ASSERT_TRUE(waitFor([&] { return app.logged("Dictation is on: ") > 0 || !app.running(); })) << app.errors();
    ASSERT_TRUE(app.running()) << app.errors();
    // The line edit is still the active window (nothing the app showed took it).
    ASSERT_TRUE(waitFor([&] {
        if (!edit.isActiveWindow()) edit.activateWindow();
        edit.setFocus();
        return edit.isActiveWindow() && edit.hasFocus();
    }));

    // No key is left down on the display by an earlier suite: a held
    // modifier would make the press another combination. A release of a key
    // that is up changes nothing.
    ASSERT_EQ(pressKeys({"-space", "-Alt_L", "-Alt_R", "-Control_L", "-Control_R", "-Shift_L", "-Shift_R", "-Super_L",
                         "-Super_R"}),
              0);
    ASSERT_EQ(pressKeys({"+Control_L", "+Alt_L", "+space"}), 0);
    // The press chose the line edit as where the text goes...
    const bool chosen = waitFor([&] { return app.logged("Target: ") + app.logged("No target: ") > 0; });
    if (!chosen) pressKeys({"-space", "-Alt_L", "-Control_L"});
    ASSERT_TRUE(chosen) << app.errors();
    EXPECT_EQ(app.logged("Target: typing into a field in AurenAppTests"), 1u) << app.errors();
    // ...and speech is heard once the microphone records for the dictation
    // ("wait for Listening"), after the recognizer loaded.
    const bool listening = waitFor([&] { return listens(server, app.pid()) || !app.running(); }) && app.running();
    if (!listening) pressKeys({"-space", "-Alt_L", "-Control_L"});
    ASSERT_TRUE(listening) << app.errors();
    const int played = testsupport::ChildProcess::run(
        "/usr/bin/paplay", {"--server=" + server.serverAddress(), "--device=voicefeed", clip.string()});
    ASSERT_EQ(pressKeys({"-space", "-Alt_L", "-Control_L"}), 0);
    ASSERT_EQ(played, 0);

    EXPECT_TRUE(waitFor([&] { return app.errors().find("Final chunk") != std::string::npos ||
                                     app.errors().find("whole result") != std::string::npos; },
                        60000))
        << app.errors();
    EXPECT_TRUE(waitFor([&] { return edit.text().contains("world"); }, 10000));
    const std::string typed = edit.text().toStdString();
    EXPECT_NE(typed.find("ello world"), std::string::npos) << typed << "\n" << app.errors();
    // Once: what was written while the key was held is not written again.
    EXPECT_EQ(typed.find("world"), typed.rfind("world")) << typed;
}

}  // namespace MurmelDictationTests
}  // namespace auren
