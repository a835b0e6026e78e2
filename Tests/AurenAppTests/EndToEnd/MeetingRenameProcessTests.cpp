/*
 * Builds a finished meeting on disk, starts the helper program as a separate process with the new
 * name in its environment, and follows it through the JSON notes it writes under HOME. Once a row
 * carries the new name, the command-line tool lists the same session folder, so the stored name is
 * checked as well as the shown one. The environment, the meeting and the defaults file have to be
 * complete before the process starts.
 */
#include <signal.h>
#include <sys/wait.h>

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
#include "Support/SessionFolders.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace MeetingRenameProcessTests {

using apptests::AppDisplay;
using Environment = std::map<std::string, std::string>;

// The app run through its own entry under the fixture's display, with the
// watcher that renames the first meeting of its list and notes what it
// shows (Helpers/meeting_rename_stand_in.cpp); killed when the test ends.
class RenamingApp {
public:
    explicit RenamingApp(const Environment& environment)
        : home_(environment.at("HOME")),
          program_({.program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "meeting_rename_stand_in",
                    .environment = environment,
                    .logs = home_ / "logs"}) {}

    // Reads the log again on each call, so a polling caller sees the notes added since its last
    // look.
    std::vector<nlohmann::json> notes() const { return apptests::jsonLines(home_ / "rename.log"); }
    bool exited() const { return program_.exited(); }
    std::string errors() const { return program_.errors(); }

private:
    // Has to stay above program_: members are initialised in declaration order, and the log folder
    // given to program_ is built from home_.
    std::filesystem::path home_;
    apptests::StartedProgram program_;
};

bool hasNote(const std::vector<nlohmann::json>& notes, const std::string& event, const std::string& key,
             const std::string& value) {
    for (const nlohmann::json& note : notes) {
        // The is_object() test comes first because value() throws on JSON that is not an object.
        if (note.is_object() && note.value("event", "") == event && note.value(key, "") == value) return true;
    }
    return false;
}

std::string dump(const std::vector<nlohmann::json>& notes) {
    std::string text;
    for (const nlohmann::json& note : notes) text += note.dump() + "\n";
    return text;
}

TEST(MeetingRenameProcess, ARenameInTheListReachesTheToolAndTheListShowsTheNewTitle) {
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    Environment environment = AppDisplay::shared().freshHome("rename");
    environment["LANG"] = "en_US.UTF-8";
    // Declared before the app, so it is destroyed after the app's process object.
    const testsupport::SessionFolders folders;
    for (const auto& [key, value] : folders.environment()) environment[key] = value;
    // A name that begins like an option reaches the tool as the name.
    const std::string renamed = "-Budget review";
    environment["AUREN_TEST_RENAME_TO"] = renamed;
    testsupport::MeetingRequest request;
    request.name = "Standup";
    request.source = AudioSource::microphone;
    request.seconds = 2;
    const testsupport::BuiltSession built = folders.finished(request);
    {
        const std::filesystem::path config = std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren";
        std::filesystem::create_directories(config);
        // The temporary stream closes at the end of this statement, so the file is fully written
        // before the app starts.
        std::ofstream(config / "defaults.json") << nlohmann::json({{"setupAssistantDone", true}}).dump();
    }

    RenamingApp app(environment);
    std::vector<nlohmann::json> notes;
    // An exit also ends the wait, so a crash is reported at once rather than after 120 seconds;
    // the two assertions below tell a timeout from an exit.
    const bool shown = testsupport::waitUntil(std::chrono::seconds(120), [&] {
        notes = app.notes();
        return app.exited() || hasNote(notes, "row", "title", renamed);
    });
    ASSERT_TRUE(shown) << "the row never showed the new name; the notes:\n" << dump(notes) << app.errors();
    ASSERT_FALSE(app.exited()) << dump(notes) << app.errors();
    // The last snapshot holds earlier notes too, so the row from before the rename is still found.
    EXPECT_TRUE(hasNote(notes, "row", "title", "Standup")) << dump(notes);
    EXPECT_TRUE(hasNote(notes, "typed", "id", built.id)) << dump(notes);
    for (const nlohmann::json& note : notes) EXPECT_NE(note.value("event", ""), "alert") << note.dump();

    const apptests::RunResult listed =
        apptests::runProgram(AUREN_MURMEL_PATH, {"session", "list", "--json", "--directory", folders.sessions().string()},
                             environment, std::filesystem::path(environment.at("HOME")) / "list.json");
    ASSERT_EQ(listed.status, 0) << listed.output;
    // With exceptions off, malformed output gives a discarded value, and the next assertion can
    // print it.
    const nlohmann::json document = nlohmann::json::parse(listed.output, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << listed.output;
    // The quotes make the search match a whole JSON string: "Standup" in quotes is not found
    // inside "Standup notes".
    EXPECT_NE(listed.output.find("\"" + renamed + "\""), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("\"Standup\""), std::string::npos) << listed.output;
}

}  // namespace MeetingRenameProcessTests
}  // namespace auren
