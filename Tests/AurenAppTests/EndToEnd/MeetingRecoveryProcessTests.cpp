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
#include "AurenApp/MeetingCommands/MeetingRecovery.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace MeetingRecoveryProcessTests {

using apptests::AppDisplay;
using Environment = std::map<std::string, std::string>;

// The app run through its own entry under the fixture's display, with the
// watcher that answers its questions and notes what it shows
// (Helpers/meeting_recovery_stand_in.cpp); killed when the test ends.
class RecoveringApp {
public:
    explicit RecoveringApp(const Environment& environment)
        : home_(environment.at("HOME")),
          program_({.program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "meeting_recovery_stand_in",
                    .environment = environment,
                    .logs = home_ / "logs"}) {}

    // The watcher's notes so far, in their order.
    std::vector<nlohmann::json> notes() const { return apptests::jsonLines(home_ / "recovery.log"); }
    bool exited() const { return program_.exited(); }
    std::string errors() const { return program_.errors(); }

private:
    std::filesystem::path home_;
    apptests::StartedProgram program_;
};

std::optional<nlohmann::json> storedDefaults(const Environment& environment) {
    std::ifstream input(std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren" / "defaults.json");
    if (!input) return std::nullopt;
    return nlohmann::json::parse(input, nullptr, false);
}

void storeDefaults(const Environment& environment, const nlohmann::json& values) {
    const std::filesystem::path folder = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "defaults.json") << values.dump();
}

// The index of the first note at or after `from` that `matches`; none
// without one.
template <class Match>
std::optional<std::size_t> firstNote(const std::vector<nlohmann::json>& notes, std::size_t from, Match matches) {
    for (std::size_t index = from; index < notes.size(); ++index) {
        if (notes[index].is_object() && matches(notes[index])) return index;
    }
    return std::nullopt;
}

// A note of the meeting's row whose tool tip begins with the state text
// `state` (then " · " and its size on disk).
auto rowShowing(const std::string& id, const std::string& state) {
    return [=](const nlohmann::json& note) {
        return note.value("event", "") == "row" && note.value("id", "") == id &&
               note.value("tip", "").rfind(state + " \u00B7 ", 0) == 0;
    };
}

auto event(const std::string& name) {
    return [=](const nlohmann::json& note) { return note.value("event", "") == name; };
}

std::string dump(const std::vector<nlohmann::json>& notes) {
    std::string text;
    for (const nlohmann::json& note : notes) text += note.dump() + "\n";
    return text;
}

TEST(MeetingRecoveryProcess, TheLaunchAsksAboutAnInterruptedMeetingAndRecoverRebuildsItThroughTheTool) {
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    Environment environment = AppDisplay::shared().freshHome("recovery");
    environment["LANG"] = "en_US.UTF-8";
    // A microphone meeting whose recorder stopped without finishing it, 4 s
    // of audio and no phrase saved.
    const testsupport::SessionFolders folders;
    environment["AUREN_DATA_DIR"] = folders.sessions().string();
    testsupport::MeetingRequest request;
    request.name = "Standup";
    request.source = AudioSource::microphone;
    request.seconds = 4;
    const testsupport::BuiltSession built = folders.interrupted(request);
    storeDefaults(environment, {{"setupAssistantDone", true}});

    RecoveringApp app(environment);
    std::vector<nlohmann::json> notes;
    std::optional<std::size_t> answered;
    std::optional<std::size_t> recovered;
    const bool ended = testsupport::waitUntil(std::chrono::seconds(180), [&] {
        notes = app.notes();
        answered = firstNote(notes, 0, event("answered"));
        if (answered) recovered = firstNote(notes, *answered, rowShowing(built.id, "Recovered"));
        return app.exited() || (recovered && firstNote(notes, *answered, event("alert")));
    });
    ASSERT_TRUE(ended) << "the meeting's row did not read recovered after Recover; the notes:\n"
                       << dump(notes) << "the app's errors:\n"
                       << app.errors();
    ASSERT_FALSE(app.exited()) << "the app ended; the notes:\n" << dump(notes) << app.errors();

    // The list showed the meeting interrupted before the question was
    // answered.
    ASSERT_TRUE(answered);
    EXPECT_TRUE(firstNote(std::vector<nlohmann::json>(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(*answered)),
                          0, rowShowing(built.id, "Interrupted")))
        << dump(notes);
    // The question named the meeting and offered Recover first.
    const std::optional<std::size_t> asked = firstNote(notes, 0, event("asked"));
    ASSERT_TRUE(asked) << dump(notes);
    EXPECT_EQ(notes[*asked]["text"], "Recover \u201CStandup\u201D?");
    EXPECT_EQ(notes[*asked]["informative"], MeetingRecovery::questionText());
    EXPECT_EQ(notes[*asked]["buttons"], nlohmann::json({"Recover", "Later"}));
    // The end of the tool's run was told.
    const std::optional<std::size_t> alert = firstNote(notes, *answered, event("alert"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(notes[*alert]["text"], "Recovered \u201CStandup\u201D.");
    EXPECT_EQ(notes[*alert]["informative"].get<std::string>().rfind("Recovered 1 chunk (0:00:04).", 0), 0U)
        << notes[*alert].dump();
    // One question in all.
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), event("asked")), 1) << dump(notes);

    // The real tool rebuilt the meeting, and the app remembers having asked.
    EXPECT_EQ(SessionArchive::readManifest(built.folder, testsupport::testEnv()).status, "recovered");
    const std::optional<nlohmann::json> stored = storedDefaults(environment);
    ASSERT_TRUE(stored && stored->is_object());
    EXPECT_EQ(stored->value(MeetingRecovery::promptedKey, nlohmann::json()), nlohmann::json({built.id}));
}

}  // namespace MeetingRecoveryProcessTests
}  // namespace auren
