/*
 * Holds the session commands that run a pass, fix-words and languages, to one set of rules: they
 * are listed by the session group, refused while the meeting is being recorded, and report a
 * partly done run in the same way. Each test loops over the table from passCommands and runs the
 * tool on a SessionPassMeeting. The expected summary and notes are computed in the test process
 * from the same session folder, then compared with what the tool printed.
 */
#include "AurenCLI/Commands/Session/SessionPipelineRun.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionLanguagesCommand.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionPass.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionWordFixesCommand.hpp"
#include "Commands/Session/SessionPassMeeting.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionPipelineRunTests {

namespace fs = std::filesystem;
using testsupport::runMurmel;
using testsupport::SessionPassMeeting;
using testsupport::ToolRun;

// A session pass command as the tables run it.
struct PassCommand {
    std::string name;
    std::vector<std::string> options;  // after the session's path
    std::string abstract;              // how the session group lists it
    // The pass of a run on `session` with those options.
    std::function<SessionPass::Pass(const fs::path& session)> pass;
    // Without a value, no particular wording is looked for in the summary.
    std::optional<std::string> partlyDone;  // what the summary of a run partly done says
    bool saysItAgain = false;               // a second run partly done has the same summary
};

// In each row the options and the pass must describe the same request, because a summary computed
// from the pass is compared with the tool's output: "fr-CA, ,en-US" on the command line is
// {"fr-CA", "en-US"} in the pass.
std::vector<PassCommand> passCommands() {
    return {
        {"fix-words", {}, "Fix a finished session's misheard words",
         [](const fs::path& session) { return SessionWordFixesCommand::pass({session, false}); }, std::nullopt,
         false},
        // A blank entry among the languages passes the list check.
        {"languages", {"--languages", "fr-CA, ,en-US"}, "Detect the languages of a finished session",
         [](const fs::path& session) { return SessionLanguagesCommand::pass({session, {"fr-CA", "en-US"}, false}); },
         "French (Canada) was not transcribed", true},
    };
}

TEST(SessionPassRun, TheSessionGroupListsEachPassCommand) {
    const ToolRun group = runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    for (const PassCommand& command : passCommands()) {
        EXPECT_NE(group.out.find(command.name), std::string::npos) << group.out;
        EXPECT_NE(group.out.find(command.abstract), std::string::npos) << group.out;
    }
}

TEST(SessionPassRun, RefusesAMeetingBeingRecordedAndChangesNothing) {
    // One meeting serves all four runs, since a refused run must leave it as it was; the files are
    // compared once, at the end.
    const SessionPassMeeting recording(true);
    const auto files = recording.files();
    for (const PassCommand& command : passCommands()) {
        for (const bool json : {false, true}) {
            std::vector<std::string> options = command.options;
            if (json) options.push_back("--json");
            const ToolRun run = recording.run(command.name, recording.session.string(), options);
            EXPECT_EQ(run.status, 1) << command.name << " " << json;
            // Even with --json the refusal goes to standard error alone, so a reader of the output
            // never gets half a result.
            EXPECT_EQ(run.out, "") << command.name << " " << json;
            EXPECT_EQ(run.err, "Error: This meeting is still recording. Stop it before labelling speakers.\n")
                << command.name << " " << json;
        }
    }
    EXPECT_EQ(recording.files(), files);
}

TEST(SessionPassRun, APartialRunPrintsTheRecordThenTheSummaryAndTheSpeakerNotes) {
    for (const PassCommand& command : passCommands()) {
        // Each command gets a new meeting, so what one pass writes cannot affect the next.
        const SessionPassMeeting meeting;
        // Damaged settings make the run partial and give the snapshot a note.
        testsupport::writeFile(meeting.session / "meeting.json", "{");

        std::vector<std::string> options = command.options;
        options.push_back("--json");
        const ToolRun json = meeting.run(command.name, meeting.session.string(), options);
        // A partial run has a status of its own, neither 0 nor the 1 of a refusal, and still
        // prints its whole record. Asserting it first keeps the decoding below from running on
        // other output.
        ASSERT_EQ(json.status, 3) << command.name << ": " << json.err;
        const auto record = AurenJSON::decode<PostProcessingRecord>(json.out);
        EXPECT_EQ(record.state, PostProcessingState::partial) << command.name;
        const auto diagnostics =
            PostProcessingOutcomePrinter::snapshotDiagnostics(meeting.session, testsupport::testEnv());
        ASSERT_TRUE(diagnostics) << command.name;
        const auto notes = diagnostics->notes();
        ASSERT_FALSE(notes.empty()) << command.name;
        const std::string summary =
            SessionPass::summary(record, command.pass(meeting.session), testsupport::testEnv());
        if (command.partlyDone) EXPECT_NE(summary.find(*command.partlyDone), std::string::npos) << summary;
        std::string notesTail;
        for (const auto& note : notes) notesTail += note + "\n";
        // Only the end is compared, which leaves room for other lines before it but fixes the
        // order: the summary, then the notes.
        EXPECT_TRUE(json.err.ends_with(summary + "\n" + notesTail)) << command.name << ": " << json.err;
        EXPECT_EQ(testsupport::repeatedLines(json.err), std::vector<std::string>{}) << json.err;

        // A second run on the same meeting, now without --json: there is no record to print, so
        // standard output stays empty.
        const ToolRun text = meeting.run(command.name, meeting.session.string(), command.options);
        EXPECT_EQ(text.status, 3) << command.name << ": " << text.err;
        EXPECT_EQ(text.out, "") << command.name;
        // The languages pass is expected to repeat its summary on this run. For fix-words only the
        // notes at the end are required.
        EXPECT_TRUE(text.err.ends_with((command.saysItAgain ? summary + "\n" : "") + notesTail))
            << command.name << ": " << text.err;
    }
}

}  // namespace SessionPipelineRunTests
}  // namespace auren
