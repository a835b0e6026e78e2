#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace MurmelQuitRecordingTests {

using apptests::AppDisplay;
using Environment = std::map<std::string, std::string>;

using apptests::StartedProgram;

// The states `murmel session list` gives the meetings of `sessions`.
std::vector<std::string> listedStates(const std::filesystem::path& sessions, const Environment& environment,
                                      const std::filesystem::path& logs) {
    const auto listed = apptests::runProgram(AUREN_MURMEL_PATH, {"session", "list", "--directory", sessions.string(), "--json"},
                                             environment, logs / "list.out");
    std::vector<std::string> states;
    const nlohmann::json rows = nlohmann::json::parse(listed.output, nullptr, false);
    if (!rows.is_array()) return states;
    for (const nlohmann::json& row : rows) states.push_back(row.value("state", ""));
    return states;
}

// The app follows a meeting its tool records; SIGTERM asks the recording
// question, and Keep Recording quits the app while the recorder, a process
// of its own, goes on recording.
TEST(MurmelQuitRecording, KeepRecordingAfterSigtermQuitsTheAppAndTheMeetingGoesOnRecording) {
    testsupport::PrivatePulseServer pulse({.runningMicrophone = true});
    Environment environment = AppDisplay::shared().freshHome("quit-recording");
    const std::filesystem::path home = environment.at("HOME");
    const std::filesystem::path logs = home / "logs";
    const std::filesystem::path sessions = home / "Sessions";
    std::filesystem::create_directories(logs);
    environment["PULSE_SERVER"] = pulse.serverAddress();
    environment["AUREN_DATA_DIR"] = sessions.string();
    environment["AUREN_LOG"] = "1";

    StartedProgram recorder({.program = AUREN_MURMEL_PATH,
                             .arguments = {"record", "start", "--source", "mic", "--microphone", "default", "--locale",
                                           "en-US", "--duration", "600", "--directory", sessions.string()},
                             .environment = environment,
                             .logs = logs,
                             .name = "recorder"});
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(120), [&] {
        const std::vector<std::string> states = listedStates(sessions, environment, logs);
        return !recorder.alive() || states == std::vector<std::string>{"recording"};
    }));
    ASSERT_TRUE(recorder.alive()) << recorder.errors();

    StartedProgram app({.program = AUREN_MURMEL_APP_PATH, .environment = environment, .logs = logs});
    const auto windows = [&] { return apptests::visibleWindowsOf(app.pid(), environment, logs / "xdotool.out"); };
    // The app has found the meeting once it says it follows it.
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(60), [&] {
        return !app.alive() || app.errors().find("following a live meeting") != std::string::npos;
    })) << app.errors();
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] { return windows().size() >= 2; }))
        << "the launch did not finish";
    const std::vector<std::string> before = windows();

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    std::optional<std::string> question;
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] {
        for (const std::string& window : windows()) {
            if (std::find(before.begin(), before.end(), window) == before.end()) question = window;
        }
        return question.has_value();
    })) << "no question after SIGTERM; " << app.errors();
    EXPECT_TRUE(app.alive()) << "the signal did not end the app by itself";

    // Stop and Save is the default; the next button is Keep Recording.
    const auto keys = apptests::runProgram("/usr/bin/xdotool",
                                           {"windowactivate", "--sync", *question, "key", "--clearmodifiers", "Tab",
                                            "space"},
                                           environment, logs / "keys.out");
    EXPECT_EQ(keys.status, 0);
    const std::optional<int> status = app.waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the app still runs after Keep Recording; " << app.errors();
    EXPECT_EQ(*status, 0) << app.errors();

    EXPECT_TRUE(recorder.alive()) << "the recorder ended with the app: " << recorder.errors();
    EXPECT_EQ(listedStates(sessions, environment, logs), std::vector<std::string>{"recording"});
}

}  // namespace MurmelQuitRecordingTests
}  // namespace auren
