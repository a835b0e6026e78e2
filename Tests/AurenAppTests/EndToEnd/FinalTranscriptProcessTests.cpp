#ifdef AUREN_MURMEL_PATH

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/FinalTranscripts.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WaitUntil.hpp"

// The app with "Transcribe meetings again when they end" on over the built
// `murmel` and Whisper tiny, installed the way a user installs a model file
// of their own: the meetings made since the setting was switched on get
// their final transcripts by themselves, in the order they were made, the
// Meetings list showing each one running; a quit in the middle of a pass
// and a relaunch carry the queue on (label models). The app is the watcher
// of Helpers/meeting_summary_stand_in.cpp, which notes the Meetings rows and
// their badges.

namespace auren {
namespace FinalTranscriptProcessTests {

using apptests::AppDisplay;
using Environment = std::map<std::string, std::string>;

constexpr const char* inProgress = "Final transcript in progress\u2026";

// A scratch home with the tool's model and the meetings imported into it.
class FinalTranscriptHome {
public:
    FinalTranscriptHome() : environment_(AppDisplay::shared().freshHome("final-transcripts")) {
        home_ = environment_.at("HOME");
        std::filesystem::create_directories(home_ / "logs");
        environment_["LANG"] = "en_US.UTF-8";
        environment_["AUREN_DATA_DIR"] = sessions().string();
        environment_["AUREN_SUPPORT_DIR"] = (home_ / "support").string();
        // No system bus: the power source reads unknown, which holds nothing back.
        environment_["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (home_ / "no-system-bus").string();
    }

    Environment& environment() { return environment_; }
    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path sessions() const { return home_ / "Sessions"; }

    apptests::RunResult tool(const std::vector<std::string>& arguments, const std::string& name) const {
        return apptests::runProgram(AUREN_MURMEL_PATH, arguments, environment_, home_ / "logs" / (name + ".out"));
    }

    // A meeting of `text` read by flite, imported without a transcript; its
    // folder.
    std::filesystem::path import(const std::string& name, const std::string& text) const {
        const std::filesystem::path wav = home_ / (name + ".wav");
        if (testsupport::ChildProcess::run("/usr/bin/flite", {"-voice", "slt", "-t", text, "-o", wav.string()}) != 0) {
            return {};
        }
        const apptests::RunResult imported = tool({"session", "import", wav.string(), "--no-transcribe",
                                                   "--no-postprocess", "--locale", "en-US", "--directory",
                                                   sessions().string()},
                                                  "import-" + name);
        if (imported.status != 0) return {};
        return imported.output.substr(0, imported.output.find('\n'));
    }

    // Whisper tiny set up by the tool the way a user installs a model file
    // of their own (`path` copied into the home first); the set-up's run.
    apptests::RunResult installOwnModel(const std::filesystem::path& path) {
        const std::filesystem::path own = home_ / "ggml-tiny.bin";
        std::filesystem::copy_file(path, own);
        environment_["AUREN_WHISPER_MODEL_FILE"] = own.string();
        return tool({"setup", "--whisper"}, "setup-whisper");
    }

    void storeDefaults(const nlohmann::json& values) const {
        const std::filesystem::path folder = std::filesystem::path(environment_.at("XDG_CONFIG_HOME")) / "Auren";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "defaults.json") << values.dump();
    }

    // The watcher's notes so far.
    std::vector<nlohmann::json> notes() const { return apptests::jsonLines(home_ / "summary.log"); }

private:
    Environment environment_;
    std::filesystem::path home_;
};

std::string idOf(const std::filesystem::path& folder) {
    const std::string name = folder.filename().string();
    return name.substr(0, name.find('.'));
}

// The meetings whose rows showed the pass running, in the order they first did.
std::vector<std::string> runningOrder(const std::vector<nlohmann::json>& notes) {
    std::vector<std::string> order;
    for (const nlohmann::json& note : notes) {
        if (!note.is_object() || note.value("event", "") != "row") continue;
        const nlohmann::json badges = note.value("badges", nlohmann::json::array());
        if (std::find(badges.begin(), badges.end(), nlohmann::json(inProgress)) == badges.end()) continue;
        const std::string id = note.value("id", "");
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    }
    return order;
}

std::string dump(const std::vector<nlohmann::json>& notes) {
    std::string text;
    for (const nlohmann::json& note : notes) text += note.dump() + "\n";
    return text;
}

TEST(FinalTranscriptProcess, TheMeetingsMadeSinceTheSettingGetTheirsInOrderAcrossAQuitAndARelaunch) {
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(testsupport::TestModelConversions::whisperTiny("q8_0")));
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    FinalTranscriptHome home;
    const apptests::RunResult setup = home.installOwnModel(converted.path);
    ASSERT_EQ(setup.status, 0) << setup.output;

    const std::string speech =
        "good morning everyone and thank you for joining the weekly planning meeting. today we will review the "
        "project schedule and talk about the budget for the next quarter, then we agree on the launch date.";
    const std::filesystem::path before = home.import("before", speech);
    ASSERT_FALSE(before.empty());
    // Switched on in the second after the first meeting was made (meetings
    // are dated to the second), as Settings stores it; the others are made
    // from then on.
    const auto madeAt = std::chrono::floor<std::chrono::seconds>(testsupport::testEnv().wallNow());
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(5), [&] {
        return std::chrono::floor<std::chrono::seconds>(testsupport::testEnv().wallNow()) > madeAt;
    }));
    const double since = std::chrono::duration<double>(testsupport::testEnv().wallNow().time_since_epoch()).count();
    std::vector<std::filesystem::path> made;
    for (const char* name : {"first", "second", "third"}) {
        made.push_back(home.import(name, speech));
        ASSERT_FALSE(made.back().empty()) << name;
    }
    // The meetings in the order they were made, as the catalog dates them
    // (meetings made within one second in the order of their IDs).
    std::vector<std::pair<nlohmann::json, std::string>> dated;
    {
        const apptests::RunResult listed =
            home.tool({"session", "list", "--directory", home.sessions().string(), "--json"}, "list");
        const nlohmann::json rows = nlohmann::json::parse(listed.output, nullptr, false);
        ASSERT_TRUE(rows.is_array()) << listed.output;
        for (const nlohmann::json& row : rows) {
            const std::string id = row.value("id", "");
            if (id != idOf(before)) dated.emplace_back(row.value("createdAt", nlohmann::json()), id);
        }
    }
    std::sort(dated.begin(), dated.end());
    std::vector<std::string> expected;
    for (const auto& [createdAt, id] : dated) expected.push_back(id);
    ASSERT_EQ(expected.size(), made.size());
    home.storeDefaults({{"setupAssistantDone", true},
                        {"meetingSummaries", false},
                        {"deepTranscriptionAfterMeetings", true},
                        {"deepTranscriptionEnabledSince", since}});

    std::vector<nlohmann::json> notes;
    {
        apptests::StartedProgram app(
            {.program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "meeting_summary_stand_in",
             .environment = home.environment(),
             .logs = home.home() / "logs",
             .name = "app-1"});
        // The first pass runs: the app is asked to quit in the middle of it.
        ASSERT_TRUE(testsupport::waitUntil(std::chrono::minutes(5), [&] {
            notes = home.notes();
            return app.exited() || !runningOrder(notes).empty();
        })) << dump(notes) << app.errors();
        ASSERT_FALSE(app.exited()) << app.errors();
        EXPECT_EQ(runningOrder(notes), std::vector<std::string>{expected.front()}) << dump(notes);
        const std::optional<int> status = app.quit(std::chrono::seconds(60));
        ASSERT_TRUE(status.has_value()) << "the app still runs after SIGTERM";
        EXPECT_EQ(*status, 0) << app.errors();
    }
    std::filesystem::remove(home.home() / "summary.log");

    apptests::StartedProgram again({.program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "meeting_summary_stand_in",
                                    .environment = home.environment(),
                                    .logs = home.home() / "logs",
                                    .name = "app-2"});
    const auto allDone = [&] {
        return std::all_of(made.begin(), made.end(), [](const std::filesystem::path& folder) {
            const std::optional<std::string> engine = apptests::currentEngine(folder);
            return engine && engine->starts_with("whisper:");
        });
    };
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::minutes(10), [&] { return again.exited() || allDone(); }))
        << dump(home.notes()) << again.errors();
    for (const std::filesystem::path& folder : made) {
        EXPECT_EQ(apptests::currentEngine(folder), std::optional<std::string>("whisper:tiny")) << folder;
    }
    // The meeting made before the setting keeps what it had.
    EXPECT_FALSE(apptests::currentEngine(before).value_or("").starts_with("whisper:"));
    // After the relaunch the list shows the passes left, in order, and then
    // none running.
    notes = home.notes();
    const std::vector<std::string> order = runningOrder(notes);
    ASSERT_FALSE(order.empty()) << dump(notes);
    ASSERT_LE(order.size(), expected.size()) << dump(notes);
    EXPECT_TRUE(std::equal(order.rbegin(), order.rend(), expected.rbegin())) << dump(notes);
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(30), [&] {
        std::map<std::string, bool> running;
        for (const nlohmann::json& note : home.notes()) {
            if (!note.is_object() || note.value("event", "") != "row") continue;
            const nlohmann::json badges = note.value("badges", nlohmann::json::array());
            running[note.value("id", "")] =
                std::find(badges.begin(), badges.end(), nlohmann::json(inProgress)) != badges.end();
        }
        return std::none_of(running.begin(), running.end(), [](const auto& row) { return row.second; });
    })) << "a row still shows its final transcript running:\n" << dump(home.notes());
    const std::optional<int> status = again.quit(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << again.errors();
}

// A meeting the tool imports while the app runs gets its final transcript
// without a relaunch: the app sees it arrive in the sessions folder and
// queues it as a meeting that just ended, the list showing it running.
TEST(FinalTranscriptProcess, AMeetingTheToolImportsWhileTheAppRunsGetsItsFinalTranscript) {
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(testsupport::TestModelConversions::whisperTiny("q8_0")));
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    FinalTranscriptHome home;
    const apptests::RunResult setup = home.installOwnModel(converted.path);
    ASSERT_EQ(setup.status, 0) << setup.output;
    // On since a minute ago, as the switch in Settings leaves it.
    const double since =
        std::chrono::duration<double>(testsupport::testEnv().wallNow().time_since_epoch()).count() - 60;
    home.storeDefaults({{"setupAssistantDone", true},
                        {"meetingSummaries", false},
                        {"deepTranscriptionAfterMeetings", true},
                        {"deepTranscriptionEnabledSince", since}});

    apptests::StartedProgram app({.program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "meeting_summary_stand_in",
                                  .environment = home.environment(),
                                  .logs = home.home() / "logs",
                                  .name = "app"});
    std::vector<nlohmann::json> notes;
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::minutes(5), [&] {
        notes = home.notes();
        return app.exited() || std::any_of(notes.begin(), notes.end(), [](const nlohmann::json& note) {
                   return note.is_object() && note.value("event", "") == "section";
               });
    })) << app.errors();
    ASSERT_FALSE(app.exited()) << app.errors();

    const std::filesystem::path imported = home.import(
        "while-running", "good morning everyone and thank you for joining the weekly planning meeting. today we "
                         "review the project schedule and the budget for the next quarter.");
    ASSERT_FALSE(imported.empty());
    std::optional<std::string> engine;
    testsupport::waitUntil(std::chrono::minutes(10), [&] {
        engine = apptests::currentEngine(imported);
        return app.exited() || (engine && engine->starts_with("whisper:"));
    });
    EXPECT_EQ(engine, std::optional<std::string>("whisper:tiny")) << "the imported meeting kept its transcript; "
                                                                  << dump(home.notes()) << app.errors();
    EXPECT_FALSE(app.exited()) << app.errors();
    EXPECT_EQ(runningOrder(home.notes()), std::vector<std::string>{idOf(imported)}) << dump(home.notes());
    const std::optional<int> status = app.quit(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the app still runs after SIGTERM";
    EXPECT_EQ(*status, 0) << app.errors();
}

}  // namespace FinalTranscriptProcessTests
}  // namespace auren

#endif
