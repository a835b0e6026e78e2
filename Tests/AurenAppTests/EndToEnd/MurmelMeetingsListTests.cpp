#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QColor>
#include <QString>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/DesktopApp.hpp"
#include "EndToEnd/LaunchedApp.hpp"
#include "EndToEnd/ScreenPlaces.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/WaitUntil.hpp"

// The Meetings list of the built app beside recordings of the `murmel`
// tool, driven by X input events on the fixture's display, with the watcher
// that notes where the list's controls are and what they show
// (ScreenPlaces.hpp): Start Recording… while a meeting records, the length
// of the recording's row, Show in File Manager without a file manager and
// the question before a recording stops.
namespace auren {
namespace MurmelMeetingsListTests {

namespace fs = std::filesystem;
using apptests::clickAt;
using apptests::DesktopEnvironment;
using apptests::LaunchedApp;
using apptests::place;
using apptests::watchedApp;
using namespace std::chrono_literals;

constexpr const char* recordedName = "Design review";

// A scratch home whose setup is done, with a private sound server whose
// microphone runs and the sessions folder the tool records into.
struct MeetingsHome {
    testsupport::PrivatePulseServer pulse{{.runningMicrophone = true}};
    DesktopEnvironment environment;
    fs::path home;
    fs::path sessions;

    explicit MeetingsHome(const std::string& name) : environment(apptests::setUpHome(name)) {
        home = environment.at("HOME");
        sessions = home / "Sessions";
        fs::create_directories(logs());
        environment["PULSE_SERVER"] = pulse.serverAddress();
        environment["AUREN_DATA_DIR"] = sessions.string();
        environment["AUREN_LOG"] = "1";
    }
    fs::path logs() const { return home / "logs"; }

    // A meeting of two seconds, recorded and saved by the tool.
    bool recordShortMeeting() const {
        return apptests::runProgram(AUREN_MURMEL_PATH,
                                    {"record", "start", "--source", "mic", "--microphone", "default", "--locale",
                                     "en-US", "--duration", "2", "--no-postprocess", "--directory", sessions.string()},
                                    environment, logs() / "short.out")
                   .status == 0;
    }

    // A recording of the tool that goes on, in a process of its own, once
    // the tool lists it as recording; none when it ended first.
    std::unique_ptr<apptests::StartedProgram> startRecording() const {
        auto recorder = std::make_unique<apptests::StartedProgram>(apptests::StartedProgram::Request{
            .program = AUREN_MURMEL_PATH,
            .arguments = {"record", "start", "--name", recordedName, "--source", "mic", "--microphone", "default",
                          "--locale", "en-US", "--duration", "600", "--directory", sessions.string()},
            .environment = environment,
            .logs = logs(),
            .name = "recorder"});
        testsupport::waitUntil(120s, [&] { return !recorder->alive() || recordingID().has_value(); });
        if (!recorder->alive()) return nullptr;
        return recorder;
    }

    // The session the tool lists as recording.
    std::optional<std::string> recordingID() const {
        const apptests::RunResult listed = apptests::runProgram(
            AUREN_MURMEL_PATH, {"session", "list", "--directory", sessions.string(), "--json"}, environment,
            logs() / "list.out");
        const nlohmann::json rows = nlohmann::json::parse(listed.output, nullptr, false);
        if (!rows.is_array()) return std::nullopt;
        for (const nlohmann::json& row : rows) {
            if (row.is_object() && row.value("state", "") == "recording") return row.value("id", "");
        }
        return std::nullopt;
    }

    // How long the recorder says it has recorded (its status.json).
    double recordedSeconds(const std::string& id) const {
        std::ifstream file(sessions / (id + ".auren") / "status.json");
        const nlohmann::json status = nlohmann::json::parse(file, nullptr, false);
        return status.is_object() ? status.value("elapsedSeconds", 0.0) : 0.0;
    }
};

// The Meetings section chosen from the keyboard (its shortcut is the third
// section's), until the watcher notes the list's first row on view.
std::optional<nlohmann::json> showMeetings(const LaunchedApp& launched) {
    std::optional<nlohmann::json> row;
    for (int attempt = 0; attempt < 3 && !row; ++attempt) {
        launched.app.raise(launched.main);
        launched.app.xdotool({"key", "ctrl+3"});
        testsupport::waitUntil(30s, [&] {
            row = place(launched.app.environment(), "meetingRow");
            if (row && !row->value("shown", false)) row.reset();
            return row.has_value() || launched.app.exited();
        });
    }
    return row;
}

// How far apart two colours the watcher noted ("#rrggbb") are.
int colourDistance(const std::string& first, const std::string& second) {
    const QColor a(QString::fromStdString(first));
    const QColor b(QString::fromStdString(second));
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// ---- Start Recording… while a meeting records ----

// Beside a saved meeting, Start Recording… is the accent button; once the
// tool records a meeting it is greyed as a disabled button is, and held
// under the pointer it says which meeting records and how to stop it.
TEST(MurmelMeetingsList, StartRecordingIsGreyedWhileTheToolRecordsAndSaysWhichMeeting) {
    MeetingsHome home("start-while-recording");
    ASSERT_TRUE(home.recordShortMeeting());
    LaunchedApp launched(home.environment, watchedApp());
    ASSERT_TRUE(launched.launched());
    ASSERT_TRUE(showMeetings(launched).has_value()) << launched.app.errors();
    std::optional<nlohmann::json> start;
    ASSERT_TRUE(testsupport::waitUntil(30s, [&] {
        start = place(home.environment, "startButton");
        return start && start->value("shown", false) && start->value("enabled", false);
    })) << "Start Recording\u2026 was not offered beside a saved meeting";
    const std::string accent = start->value("colour", "");

    const auto recorder = home.startRecording();
    ASSERT_TRUE(recorder) << "the tool did not record";
    ASSERT_TRUE(testsupport::waitUntil(60s, [&] {
        start = place(home.environment, "startButton");
        return start && !start->value("enabled", true) && !start->value("toolTip", "").empty();
    })) << "Start Recording\u2026 said nothing while the tool recorded: "
        << (start ? start->dump() : std::string("no note"));
    const std::string reason = start->value("toolTip", "");
    EXPECT_NE(reason.find("\u201C" + std::string(recordedName) + "\u201D is recording"), std::string::npos) << reason;
    EXPECT_NE(reason.find("stop it"), std::string::npos) << reason;
    EXPECT_GT(colourDistance(start->value("colour", ""), accent), 40)
        << "the disabled button is drawn as the enabled one: " << accent << " and " << start->value("colour", "");

    // The pointer held over the button shows the reason as its tool tip.
    bool told = false;
    for (int attempt = 0; attempt < 3 && !told; ++attempt) {
        start = place(home.environment, "startButton");
        launched.app.raise(launched.main);
        launched.app.xdotool({"mousemove", std::to_string(start->value("x", 0) - 2 + attempt),
                              std::to_string(start->value("y", 0))});
        told = testsupport::waitUntil(15s, [&] {
            const auto tip = place(home.environment, "toolTip");
            return tip && tip->value("text", "").find("is recording") != std::string::npos;
        });
    }
    EXPECT_TRUE(told) << "no tool tip over the disabled button";
}

// ---- The recording's row ----

// The duration of a meeting the tool records follows its recorder's clock:
// between the first saved chunk (30 s) and the next one the row already
// reads more than 30 s.
TEST(MurmelMeetingsList, TheRecordingsRowCountsItsSecondsPastTheFirstSavedChunk) {
    MeetingsHome home("recording-row");
    const auto recorder = home.startRecording();
    ASSERT_TRUE(recorder) << "the tool did not record";
    const std::string id = home.recordingID().value_or("");
    LaunchedApp launched(home.environment, watchedApp());
    ASSERT_TRUE(launched.launched());
    ASSERT_TRUE(showMeetings(launched).has_value()) << launched.app.errors();

    const std::regex seconds(" \u00B7 ([0-9]+) s");
    std::vector<std::string> seen;
    bool counted = false;
    testsupport::waitUntil(300s, [&] {
        const auto row = place(home.environment, "meetingRow");
        if (row && row->value("id", "") == id) {
            const std::string when = row->value("when", "");
            if (seen.empty() || seen.back() != when) seen.push_back(when);
            std::smatch found;
            if (std::regex_search(when, found, seconds)) {
                const int shown = std::stoi(found[1].str());
                counted = shown > 30 && shown < 60;
            }
        }
        // A minute and a half recorded is past the window.
        return counted || home.recordedSeconds(id) > 90 || !recorder->alive() || launched.app.exited();
    });
    EXPECT_TRUE(counted) << "the row showed " << testing::PrintToString(seen) << " while the recorder counted "
                         << home.recordedSeconds(id) << " s";
}

// ---- Show in File Manager ----

// Without a file manager (no session bus, so no file manager service; no
// xdg-open, or one that finds no application for folders), Show in File
// Manager from the list's actions button tells the user, naming the
// meeting's folder.
TEST(MurmelMeetingsList, ShowInFileManagerWithoutAFileManagerSaysSoNamingTheFolder) {
    struct Case {
        const char* name;
        // xdg-open's exit status; none: there is no xdg-open.
        std::optional<int> xdgOpen;
    };
    const std::vector<Case> cases{{"no xdg-open", std::nullopt}, {"xdg-open opens nothing", 3}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        MeetingsHome home(item.xdgOpen ? "file-manager-fails" : "no-file-manager");
        ASSERT_TRUE(home.recordShortMeeting());
        const fs::path bin = home.home / "bin";
        fs::create_directories(bin);
        if (item.xdgOpen) {
            std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (home.home / "asked").string()
                                            << "\"\nexit " << *item.xdgOpen << "\n";
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        home.environment["PATH"] = bin.string();
        home.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/murmel-no-bus";
        LaunchedApp launched(home.environment, watchedApp());
        ASSERT_TRUE(launched.launched());
        const std::optional<nlohmann::json> row = showMeetings(launched);
        ASSERT_TRUE(row.has_value()) << launched.app.errors();
        const fs::path folder = home.sessions / (row->value("id", "") + ".auren");

        std::optional<nlohmann::json> showItem;
        for (int attempt = 0; attempt < 3 && !showItem; ++attempt) {
            clickAt(launched, *row);
            std::optional<nlohmann::json> actions;
            testsupport::waitUntil(10s, [&] {
                actions = place(home.environment, "meetingButton", "Actions for the selected meetings");
                return actions && actions->value("enabled", false);
            });
            if (!actions) continue;
            clickAt(launched, *actions);
            testsupport::waitUntil(10s, [&] {
                const auto menu = place(home.environment, "menu");
                if (!menu) return false;
                for (const nlohmann::json& entry : menu->at("items")) {
                    if (entry.value("text", "") == "Show in File Manager" && entry.value("enabled", false)) showItem = entry;
                }
                return showItem.has_value();
            });
            if (!showItem) launched.app.xdotool({"key", "Escape"});
        }
        ASSERT_TRUE(showItem.has_value()) << "the actions button offered no Show in File Manager";
        clickAt(launched, *showItem);
        std::optional<nlohmann::json> told;
        testsupport::waitUntil(30s, [&] {
            told = place(home.environment, "messageBox");
            return told.has_value() || launched.app.exited();
        });
        ASSERT_TRUE(told.has_value()) << "Show in File Manager did nothing and said nothing; " << launched.app.errors();
        EXPECT_EQ(told->value("text", ""), "Murmel could not show the meeting in a file manager.");
        EXPECT_EQ(told->value("informative", ""), "No file manager opened \u201C" + folder.string() +
                                                      "\u201D: install one, or use Copy Path and open the folder "
                                                      "yourself.");
        if (item.xdgOpen) {
            std::ifstream asked(home.home / "asked");
            std::string address;
            std::getline(asked, address);
            EXPECT_EQ(address, "file://" + home.sessions.string()) << "xdg-open was not asked for the folder";
        }
    }
}

// ---- The question before a recording stops ----

// Without speaker models, Stop and Save… in the view of the meeting the
// tool records asks a question that promises no speaker labels and says
// the models are not installed.
TEST(MurmelMeetingsList, TheStopQuestionSaysTheSpeakerModelsAreNotInstalled) {
    MeetingsHome home("stop-without-models");
    const auto recorder = home.startRecording();
    ASSERT_TRUE(recorder) << "the tool did not record";
    LaunchedApp launched(home.environment, watchedApp());
    ASSERT_TRUE(launched.launched());
    const std::optional<nlohmann::json> row = showMeetings(launched);
    ASSERT_TRUE(row.has_value()) << launched.app.errors();

    std::vector<std::string> asked;
    bool saysNotInstalled = false;
    for (int attempt = 0; attempt < 6 && !saysNotInstalled; ++attempt) {
        // The meeting's view, opened by a double click on its row (once
        // the app follows the recording, its Stop and Save… is enabled).
        std::optional<nlohmann::json> stop;
        const auto stopOffered = [&] {
            stop = place(home.environment, "meetingButton", "Stop and Save\u2026");
            return stop && stop->value("shown", false) && stop->value("enabled", false);
        };
        for (int opening = 0; opening < 3 && !stopOffered(); ++opening) {
            const auto listed = place(home.environment, "meetingRow");
            if (listed && listed->value("shown", false)) {
                launched.app.raise(launched.main);
                clickAt(launched, *listed, 2);
            }
            testsupport::waitUntil(30s, [&] { return stopOffered() || launched.app.exited(); });
        }
        ASSERT_TRUE(stopOffered()) << "the meeting's view offered no Stop and Save\u2026";
        const std::size_t before = apptests::jsonLines(home.home / "places.log").size();
        clickAt(launched, *stop);
        std::optional<nlohmann::json> question;
        testsupport::waitUntil(30s, [&] {
            const std::vector<nlohmann::json> notes = apptests::jsonLines(home.home / "places.log");
            for (std::size_t index = before; index < notes.size(); ++index) {
                if (notes[index].value("event", "") == "messageBox") question = notes[index];
            }
            return question.has_value() || launched.app.exited();
        });
        ASSERT_TRUE(question.has_value()) << "Stop and Save\u2026 asked nothing";
        EXPECT_EQ(question->value("text", ""), "Stop and save \u201C" + std::string(recordedName) + "\u201D?");
        const std::string message = question->value("informative", "");
        asked.push_back(message);
        saysNotInstalled = message.find("speaker models are not installed") != std::string::npos;
        // Keep Recording: the meeting goes on and the question may be put again.
        for (const nlohmann::json& button : question->at("buttons")) {
            if (button.value("text", "") == "Keep Recording") clickAt(launched, button);
        }
        testsupport::waitUntil(10s, [&] {
            const auto stopAgain = place(home.environment, "meetingButton", "Stop and Save\u2026");
            return stopAgain && stopAgain->value("enabled", false) && recorder->alive();
        });
    }
    for (const std::string& message : asked) {
        EXPECT_EQ(message.find("Murmel then labels speakers"), std::string::npos) << message;
    }
    EXPECT_TRUE(saysNotInstalled) << testing::PrintToString(asked);
    EXPECT_TRUE(recorder->alive()) << "Keep Recording stopped the meeting";
}

}  // namespace MurmelMeetingsListTests
}  // namespace auren
