/*
 * Checks both ends of running a rename as a command: the argument list built from a request, and
 * the alert built from how the command ended. The alert cases pair an optional outcome with an
 * optional failure text, and a missing alert means there is nothing to tell the user.
 */
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRun.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {
namespace MeetingRenameRunTests {

namespace Command = SessionRenameCommand;
using Alert = MeetingRenameRun::Alert;

TEST(MeetingRenameRun, TheArgumentsEndWithThePathAndTheNameAfterTheOptions) {
    const std::filesystem::path folder = "/sessions/-odd name.auren";
    // The typed name "--generated" looks like an option. Placed after "--" it is read as plain
    // text, so a meeting can carry that name without asking for a generated one.
    EXPECT_EQ(MeetingRenameRun::arguments(folder, MeetingRenameRequest::user("--generated"), "ID-1"),
              (std::vector<std::string>{"session", "rename", "--json", "--expect-id", "ID-1", "--",
                                        "/sessions/-odd name.auren", "--generated"}));
    // Here the same word is the real option, so it stands before "--", and the path is the last
    // argument because there is no name to pass.
    EXPECT_EQ(MeetingRenameRun::arguments(folder, MeetingRenameRequest::generated(), "ID-1"),
              (std::vector<std::string>{"session", "rename", "--generated", "--json", "--expect-id", "ID-1", "--",
                                        "/sessions/-odd name.auren"}));
    EXPECT_EQ(MeetingRenameRun::repairTitle(SessionSummary{}), "Update Transcript Files");
}

Command::Outcome outcome(const Command::Status& status, bool renamed, std::int32_t exitCode, std::string message) {
    Command::Outcome made;
    made.status = status;
    made.renamed = renamed;
    made.exitCode = exitCode;
    made.message = std::move(message);
    return made;
}

TEST(MeetingRenameRun, TheAlertFollowsTheExitCode) {
    const std::string repair = "Update Transcript Files";
    // The hint spells out the same menu title as `repair`, which is handed to the alert, so both
    // strings have to change together.
    const std::string retry =
        "\n\nChoose Update Transcript Files from the \u00B7\u00B7\u00B7 at the top of the Meetings section to try "
        "again.";
    struct Case {
        const char* what;
        std::optional<Command::Outcome> outcome;
        std::optional<std::string> failure;
        std::optional<Alert> expected;
    };
    // Exit code 0 gives no alert. Code 3 gives a warning with the retry hint, worded by whether
    // the name changed. Codes 1 and 2 give the failure title with the outcome's own message.
    // Without an outcome the failure text is shown, or a fixed sentence if there is none; with
    // one, the failure text is dropped, as "ignored" in the busy case shows.
    const std::vector<Case> cases = {
        {"no outcome, no failure text", std::nullopt, std::nullopt,
         Alert{"Murmel could not rename \u201CStandup\u201D.",
               "The rename command stopped before it said how it ended."}},
        {"no outcome with a failure text", std::nullopt, "The murmel tool is missing.",
         Alert{"Murmel could not rename \u201CStandup\u201D.", "The murmel tool is missing."}},
        {"renamed", outcome(Command::Status::renamed, true, 0, "Renamed the meeting."), std::nullopt, std::nullopt},
        {"unchanged", outcome(Command::Status::unchanged, false, 0, "The meeting already has this name."),
         std::nullopt, std::nullopt},
        {"renamed with a warning", outcome(Command::Status::renamed, true, 3, "Renamed the meeting. W."),
         std::nullopt, Alert{"\u201CStandup\u201D was renamed, with a warning.", "Renamed the meeting. W." + retry}},
        {"unchanged with a warning", outcome(Command::Status::unchanged, false, 3, "Already. W."), std::nullopt,
         Alert{"The transcript files for \u201CStandup\u201D could not be updated.", "Already. W." + retry}},
        {"busy", outcome(Command::Status::busy, false, 1, "This meeting is saving a change; try again in a moment."),
         "ignored", Alert{"Murmel could not rename \u201CStandup\u201D.",
                          "This meeting is saving a change; try again in a moment."}},
        {"failed", outcome(Command::Status::failed, false, 1, "The meeting was not renamed: X."), std::nullopt,
         Alert{"Murmel could not rename \u201CStandup\u201D.", "The meeting was not renamed: X."}},
        {"an unknown exit code", outcome(Command::Status("later"), false, 2, "Odd."), std::nullopt,
         Alert{"Murmel could not rename \u201CStandup\u201D.", "Odd."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingRenameRun::alert(c.outcome, "Standup", c.failure, repair), c.expected) << c.what;
    }
}

}  // namespace MeetingRenameRunTests
}  // namespace auren
