#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

// A scratch home whose one meeting a recorder of the tool records from the
// microphone of a private sound server, in a process of its own.
struct RecordingHome {
    testsupport::PrivatePulseServer pulse{{.runningMicrophone = true}};
    Environment environment;
    std::filesystem::path home;
    std::filesystem::path logs;
    std::filesystem::path sessions;
    std::unique_ptr<StartedProgram> recorder;

    explicit RecordingHome(const std::string& name) : environment(AppDisplay::shared().freshHome(name)) {
        home = environment.at("HOME");
        logs = home / "logs";
        sessions = home / "Sessions";
        std::filesystem::create_directories(logs);
        environment["PULSE_SERVER"] = pulse.serverAddress();
        environment["AUREN_DATA_DIR"] = sessions.string();
        environment["AUREN_LOG"] = "1";
        recorder = std::make_unique<StartedProgram>(StartedProgram::Request{
            .program = AUREN_MURMEL_PATH,
            .arguments = {"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-US",
                          "--duration", "600", "--directory", sessions.string()},
            .environment = environment,
            .logs = logs,
            .name = "recorder"});
    }

    // Waits until the meeting is listed as recording; false when the
    // recorder ended first.
    bool recording() const {
        testsupport::waitUntil(std::chrono::seconds(120), [&] {
            return !recorder->alive() || listedStates(sessions, environment, logs) == std::vector<std::string>{"recording"};
        });
        return recorder->alive();
    }

    void storeDefaults(const nlohmann::json& values) const {
        const std::filesystem::path folder = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "defaults.json") << values.dump();
    }
    std::optional<nlohmann::json> storedDefault(const std::string& key) const {
        const std::filesystem::path file = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren" / "defaults.json";
        const nlohmann::json stored = nlohmann::json::parse(apptests::readAll(file), nullptr, false);
        if (!stored.is_object() || !stored.contains(key)) return std::nullopt;
        return stored.at(key);
    }
};

// The app follows a meeting its tool records; SIGTERM asks the recording
// question, and Keep Recording quits the app while the recorder, a process
// of its own, goes on recording.
TEST(MurmelQuitRecording, KeepRecordingAfterSigtermQuitsTheAppAndTheMeetingGoesOnRecording) {
    RecordingHome recording("quit-recording");
    const Environment& environment = recording.environment;
    const std::filesystem::path& logs = recording.logs;
    const std::filesystem::path& sessions = recording.sessions;
    StartedProgram& recorder = *recording.recorder;
    ASSERT_TRUE(recording.recording()) << recorder.errors();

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

// Launched while its tool records a meeting (after a Keep Recording, say), the
// app opens its window on Meetings, whatever section it showed last.
TEST(MurmelQuitRecording, ALaunchWhileTheRecorderRecordsOpensMeetings) {
    RecordingHome recording("launch-recording");
    ASSERT_TRUE(recording.recording()) << recording.recorder->errors();
    recording.storeDefaults({{"setupAssistantDone", true},
                             {"dictationEnabled", true},
                             {"openWindowAtLaunch", true},
                             {"mainWindowLastSection", "history"}});

    StartedProgram app({.program = AUREN_MURMEL_APP_PATH, .environment = recording.environment, .logs = recording.logs});
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(60), [&] {
        return !app.alive() || app.errors().find("following a live meeting") != std::string::npos;
    })) << app.errors();
    // The window stores the section it shows.
    std::optional<nlohmann::json> shown;
    testsupport::waitUntil(std::chrono::seconds(60), [&] {
        shown = recording.storedDefault("mainWindowLastSection");
        return !app.alive() || shown != nlohmann::json("history");
    });
    EXPECT_EQ(shown, std::optional<nlohmann::json>("meetings")) << app.errors();
    EXPECT_TRUE(app.alive()) << app.errors();
    EXPECT_TRUE(recording.recorder->alive());
}

}  // namespace MurmelQuitRecordingTests
}  // namespace auren
