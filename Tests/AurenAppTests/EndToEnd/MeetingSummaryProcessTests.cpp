#ifdef AUREN_MURMEL_PATH

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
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
#include "EndToEnd/StartedProgram.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"
#include "Support/WaitUntil.hpp"

// The app with its background jobs over the built `murmel`, the converted
// SmolLM2-360M-Instruct file installed as the local model the way a user
// installs a model file they have (`setup --tidy-model --from`): a finished
// meeting still under its default name gets its title and summary while the
// app runs, and its row in the Meetings list shows "Writing summary…", then
// the title the model wrote. The tool decodes on two cores, as on CI.

namespace auren {
namespace MeetingSummaryProcessTests {

using apptests::AppDisplay;
using testsupport::TestModels;
using Environment = std::map<std::string, std::string>;
namespace TestModelConversions = testsupport::TestModelConversions;

constexpr const char* writingSummary = "Writing summary\u2026";

// The app run through its own entry under the fixture's display, with the
// watcher that opens the Meetings list and notes its rows
// (Helpers/meeting_summary_stand_in.cpp). Asked to quit when the test ends,
// killed when it does not.
class SummarisingApp {
public:
    explicit SummarisingApp(const Environment& environment)
        : home_(environment.at("HOME")),
          program_({.program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "meeting_summary_stand_in",
                    .environment = environment,
                    .logs = home_ / "logs"}) {}
    ~SummarisingApp() { program_.quit(std::chrono::seconds(60)); }
    SummarisingApp(const SummarisingApp&) = delete;
    SummarisingApp& operator=(const SummarisingApp&) = delete;

    // The watcher's notes so far, in their order.
    std::vector<nlohmann::json> notes() const { return apptests::jsonLines(home_ / "summary.log"); }
    bool exited() const { return program_.exited(); }
    std::string errors() const { return program_.errors(); }

    // SIGTERM, which takes the Quit path, then the wait for the app's end:
    // its exit status, none when it still runs after `limit`.
    std::optional<int> quit(std::chrono::milliseconds limit) { return program_.quit(limit); }

private:
    std::filesystem::path home_;
    apptests::StartedProgram program_;
};

// `murmel` with `arguments`, waited for at most `limit`: its exit status
// (-1 when it had to be killed) and what it printed on both streams.
apptests::RunResult runTool(const std::vector<std::string>& arguments, const Environment& environment,
                            const std::filesystem::path& output, std::chrono::minutes limit) {
    const int pid = ProcessSpawner::spawnProgram(ProcessSpawner::Request{
        .executable = AUREN_MURMEL_PATH,
        .arguments = arguments,
        .standardOutput = ProcessSpawner::Output::file(output, false),
        .standardError = ProcessSpawner::Output::file(output.string() + ".err", false),
        .newSession = true,
        .environment = environment,
    });
    const std::optional<int> status = apptests::waitForExit(pid, limit);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return {status.value_or(-1), apptests::readAll(output) + apptests::readAll(output.string() + ".err")};
}

// Two colleagues moving a product launch, about a minute of words.
Transcript launchMeeting() {
    struct Line {
        const char* track;
        double start;
        const char* text;
    };
    const std::vector<Line> lines{
        {"mic", 0, "Morning Ravi. Let's settle the launch date for the mobile app today."},
        {"system", 6, "Morning Ann. The beta testers found a crash in the payment screen, so the first of March "
                      "is not realistic."},
        {"mic", 15, "How long do you need to fix it?"},
        {"system", 19, "About two weeks. Priya wants a full test pass after the fix."},
        {"mic", 26, "Then we move the launch to the fifteenth of March. I will tell the marketing team."},
        {"system", 34, "Good. The price stays at four dollars a month, with a free first month for beta testers."},
        {"mic", 43, "Agreed. Ravi, please write the help page for the payment screen by the tenth of March."},
        {"system", 52, "Yes, I will send it to you on Friday with the test results."},
    };
    Transcript transcript;
    transcript.id = "TR1";
    transcript.createdAt = dateFromUnixSeconds(1'700'000'000);
    transcript.locale = "en-US";
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::vector<testsupport::SpokenWord> words;
        std::istringstream in(lines[index].text);
        double at = lines[index].start;
        for (std::string word; in >> word; at += 0.4) words.push_back({word, at});
        transcript.segments.push_back(
            testsupport::spokenSegment("seg-" + std::to_string(index + 1), lines[index].track, words));
    }
    return transcript;
}

std::string dump(const std::vector<nlohmann::json>& notes) {
    std::string text;
    for (const nlohmann::json& note : notes) text += note.dump() + "\n";
    return text;
}

bool isRowOf(const nlohmann::json& note, const std::string& sessionID) {
    return note.is_object() && note.value("event", "") == "row" && note.value("id", "") == sessionID;
}

bool showsBadge(const nlohmann::json& note, const std::string& text) {
    const nlohmann::json badges = note.value("badges", nlohmann::json::array());
    return std::find(badges.begin(), badges.end(), nlohmann::json(text)) != badges.end();
}

TEST(MeetingSummaryProcess, AFinishedMeetingIsSummarisedWhileTheAppRunsAndItsRowShowsTheNewTitle) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_360M()));
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    Environment environment = AppDisplay::shared().freshHome("summary");
    environment["LANG"] = "en_US.UTF-8";
    const testsupport::SessionFolders folders;
    for (const auto& [key, value] : folders.environment()) environment[key] = value;
    const std::filesystem::path home = environment.at("HOME");
    // No system bus: the power source reads unknown, which holds no summary
    // back, whatever the machine running the test is plugged into.
    environment["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (home / "no-system-bus").string();
    testsupport::useTwoCores();

    const apptests::RunResult setUp = runTool({"setup", "--tidy-model", "--from", converted.path.string()},
                                              environment, home / "setup.out", std::chrono::minutes(15));
    ASSERT_EQ(setUp.status, 0) << setUp.output;
    ASSERT_NE(setUp.output.find("Ready: Tidy Up model"), std::string::npos) << setUp.output;

    testsupport::MeetingRequest request;
    request.name = "Meeting";  // the default name, which a written title replaces in the list
    request.transcript = launchMeeting();
    const testsupport::BuiltSession built = folders.finished(request);
    {
        const std::filesystem::path config = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
        std::filesystem::create_directories(config);
        std::ofstream(config / "defaults.json") << nlohmann::json({{"setupAssistantDone", true}}).dump();
    }

    SummarisingApp app(environment);
    std::vector<nlohmann::json> notes;
    // The first row of the meeting under a title that is not its name, its
    // summary no longer being written. (The list's reads while work runs may
    // show the stored title a moment before the job lets the meeting go.)
    const auto settled = [&]() -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < notes.size(); ++index) {
            const std::string title = isRowOf(notes[index], built.id) ? notes[index].value("title", "") : "";
            if (!title.empty() && title != "Meeting" && !showsBadge(notes[index], writingSummary)) return index;
        }
        return std::nullopt;
    };
    const bool shown = testsupport::waitUntil(std::chrono::minutes(20), [&] {
        notes = app.notes();
        return app.exited() || settled().has_value();
    });
    ASSERT_TRUE(shown) << "the row never showed a new title without \"Writing summary…\"; the notes:\n"
                       << dump(notes) << app.errors();
    ASSERT_FALSE(app.exited()) << dump(notes) << app.errors();
    const std::size_t renamed = *settled();

    // Under its name first, then writing its summary, then under the title.
    const auto first = std::find_if(notes.begin(), notes.end(), [&](const auto& note) { return isRowOf(note, built.id); });
    ASSERT_NE(first, notes.end());
    EXPECT_EQ(first->value("title", ""), "Meeting") << dump(notes);
    const auto before = notes.begin() + static_cast<std::ptrdiff_t>(renamed);
    EXPECT_NE(std::find_if(notes.begin(), before,
                           [&](const auto& note) { return isRowOf(note, built.id) && showsBadge(note, writingSummary); }),
              before)
        << "the row never showed \"Writing summary…\" before its new title:\n" << dump(notes);
    for (const nlohmann::json& note : notes) EXPECT_NE(note.value("event", ""), "alert") << note.dump();

    // The title shown is the one the tool stored for the meeting's transcript.
    const std::optional<MeetingSummaryRecord> stored =
        MeetingSummaryStore::read(built.folder, built.id, testsupport::testEnv().wallNow(), testsupport::testEnv());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->transcriptID, "TR1");
    EXPECT_EQ(notes[renamed].value("title", ""), stored->title) << dump(notes);
    EXPECT_FALSE(stored->summary.empty());
    std::printf("[ summary  ] %s: %s\n", stored->title.c_str(), stored->summary.c_str());

    const std::optional<int> status = app.quit(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the app still runs after SIGTERM";
    EXPECT_EQ(*status, 0) << app.errors();
}

}  // namespace MeetingSummaryProcessTests
}  // namespace auren

#endif
