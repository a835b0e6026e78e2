/*
 * Checks the path of a meeting command from its arguments to what the user is told at its end.
 * CommandPrinted::decode turns the output of the command into a result text and a flag for a run
 * made. MeetingCommandPlan then combines that with the exit code and the last error line to choose
 * between silence, an alert and a completion message. Nothing is launched: the tests build the
 * finished results themselves.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/MeetingCommands/CommandPrinted.hpp"
#include "AurenAppModel/MeetingCommands/MeetingCommandPlan.hpp"

namespace auren {
namespace MeetingCommandPlanTests {

using Result = CommandResult<CommandPrinted>;

// lastErrorLine fills two fields, a plain text that is empty when there is no line and the
// optional line itself, so it is read twice and not moved, while printed is moved.
Result ended(std::int32_t code, std::optional<CommandPrinted> printed = std::nullopt,
             std::optional<std::string> lastErrorLine = std::nullopt) {
    return Result{code, std::move(printed), lastErrorLine.value_or(""), lastErrorLine};
}

TEST(CommandPrinted, ReadsTheSummaryElseTheMessageAndWhetherARunWasMade) {
    // The result is the first of summary and message that is a string with text in it: a summary
    // of 4 or an empty one gives way to the message, and two empty ones leave none. The flag needs
    // a runID that is a string, so 7 and null both give false. Output that is not a JSON object,
    // or that holds the byte FF, which is invalid in UTF-8, decodes to no result instead of
    // throwing.
    const struct {
        const char* bytes;
        std::optional<std::string> result;
        bool madeRun;
    } cases[] = {
        {R"({"summary": "Recovered 3 chunks.", "message": "unused", "runID": "R1"})", "Recovered 3 chunks.", true},
        {R"({"summary": "", "message": "No speech was found."})", "No speech was found.", false},
        {R"({"summary": 4, "message": "Labelled."})", "Labelled.", false},
        {R"({"summary": "", "message": ""})", std::nullopt, false},
        {R"({"runID": 7})", std::nullopt, false},
        {R"({"runID": null, "summary": "Done."})", "Done.", false},
        {R"(["summary", "Done."])", std::nullopt, false},
        {"Labelling track mic\nnot JSON", std::nullopt, false},
        {"", std::nullopt, false},
        {"{\"summary\": \"\xFF\"}", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CommandPrinted::decode(c.bytes), (CommandPrinted{c.result, c.madeRun}));
    }
}

TEST(MeetingCommandPlan, EveryCommandCarriesJSONAndTheFolderPathNeverTheSessionID) {
    // The folder name has a space in it, and the path is still a single element of the argument
    // list, without quoting.
    const std::filesystem::path folder = "/home/ada/.local/share/Auren/Sessions/2026-06-10 Weekly.auren";
    // Both deletions use the same subcommand, and --audio-only is all that separates them: losing
    // that one argument would turn deleting the audio into deleting the meeting.
    const struct {
        MeetingsPaneAction action;
        std::vector<std::string> arguments;
        const char* doing;
    } cases[] = {
        {MeetingsPaneAction::recover, {"session", "recover", folder.string(), "--json"}, "Recovering\u2026"},
        {MeetingsPaneAction::labelSpeakers, {"session", "diarize", folder.string(), "--json"}, "Labelling speakers\u2026"},
        {MeetingsPaneAction::deleteAudio,
         {"session", "delete", folder.string(), "--audio-only", "--yes", "--json"},
         "Deleting audio\u2026"},
        {MeetingsPaneAction::deleteMeeting, {"session", "delete", folder.string(), "--yes", "--json"},
         "Moving to the Trash\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doing);
        EXPECT_EQ(MeetingCommandPlan::arguments(c.action, folder), c.arguments);
        EXPECT_EQ(MeetingCommandPlan::doing(c.action), c.doing);
    }
}

TEST(MeetingCommandPlan, TheEndingAlertFollowsTheActionTheCodeAndTheLabellingAnswer) {
    using A = MeetingsPaneAction;
    const std::string title = "Weekly sync";
    const CommandPrinted summary{"Rebuilt the transcript from 4 chunks.", false};
    // The exit code decides first. For recover and labelSpeakers, 0 is success and 3 is success
    // with a warning, while for deleteAudio 3 is a failure.
    const struct {
        const char* name;
        A action;
        Result result;
        // Matters once labelling has ended with 0 or 3: false then turns the alert into "were not
        // labelled". With code 2 it is true and the alert still reports a failure, and the recover
        // rows succeed with it false.
        bool labelled;
        // The second text is the printed result, else the last error line, else a sentence with
        // the code. In "audio 3" the printed value has no result, so "Audio is in use." is shown;
        // in "audio 1" there is no error line either, so the code is named. With code 0 and no
        // result it stays empty.
        MeetingCommandPlan::EndAlert alert;
    } cases[] = {
        {"recover 0", A::recover, ended(0, summary), false,
         {"Recovered \u201CWeekly sync\u201D.", "Rebuilt the transcript from 4 chunks."}},
        {"recover 3", A::recover, ended(3, summary), false,
         {"Recovered \u201CWeekly sync\u201D, with a warning.", "Rebuilt the transcript from 4 chunks."}},
        {"recover 1", A::recover, ended(1, std::nullopt, "The session is locked."), false,
         {"Murmel could not recover \u201CWeekly sync\u201D.", "The session is locked."}},
        {"label 0", A::labelSpeakers, ended(0, CommandPrinted{"Labelled 3 speakers.", true}), true,
         {"Labelled the speakers of \u201CWeekly sync\u201D.", "Labelled 3 speakers."}},
        {"label 3", A::labelSpeakers, ended(3, CommandPrinted{"Labelled 2 of 3 tracks.", true}), true,
         {"Labelled the speakers of \u201CWeekly sync\u201D, with a warning.", "Labelled 2 of 3 tracks."}},
        {"label 0 not ready", A::labelSpeakers, ended(0, CommandPrinted{std::nullopt, false}), false,
         {"The speakers of \u201CWeekly sync\u201D were not labelled.", ""}},
        {"label 3 not ready", A::labelSpeakers, ended(3, CommandPrinted{"No words.", false}), false,
         {"The speakers of \u201CWeekly sync\u201D were not labelled.", "No words."}},
        {"label 2", A::labelSpeakers, ended(2), true,
         {"Murmel could not label the speakers of \u201CWeekly sync\u201D.", "The command ended with code 2."}},
        {"audio 3", A::deleteAudio, ended(3, CommandPrinted{std::nullopt, false}, "Audio is in use."), false,
         {"Murmel could not delete the audio of \u201CWeekly sync\u201D.", "Audio is in use."}},
        {"audio 1", A::deleteAudio, ended(1), false,
         {"Murmel could not delete the audio of \u201CWeekly sync\u201D.", "The command ended with code 1."}},
        {"trash 1", A::deleteMeeting, ended(1), false,
         {"Murmel could not move \u201CWeekly sync\u201D to the Trash.", "The command ended with code 1."}},
        // An empty summary gives way to the message.
        {"message", A::recover, ended(3, CommandPrinted::decode(R"({"summary": "", "message": "Chunk 4 was damaged."})")),
         false, {"Recovered \u201CWeekly sync\u201D, with a warning.", "Chunk 4 was damaged."}},
        // Output that is not JSON: the last line of standard error, else the
        // code, and nothing to add for 0.
        {"not JSON", A::recover, ended(1, CommandPrinted::decode("oops"), "Cannot read manifest.json."), false,
         {"Murmel could not recover \u201CWeekly sync\u201D.", "Cannot read manifest.json."}},
        {"not JSON, silent", A::recover, ended(4, CommandPrinted::decode("oops")), false,
         {"Murmel could not recover \u201CWeekly sync\u201D.", "The command ended with code 4."}},
        {"not JSON, 0", A::recover, ended(0, CommandPrinted::decode("oops")), false,
         {"Recovered \u201CWeekly sync\u201D.", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingCommandPlan::endAlert(c.action, title, c.result, c.labelled), c.alert);
    }
}

TEST(MeetingCommandPlan, OnlyADeletionThatSucceededIsQuietAndOnlyRunsAreCheckedForLabels) {
    using A = MeetingsPaneAction;
    // Silence takes both a deletion and code 0. Code 3 ends it even for a deletion, in line with
    // the alert table, where a deletion with 3 has failed.
    EXPECT_TRUE(MeetingCommandPlan::quietSuccess(A::deleteAudio, 0));
    EXPECT_TRUE(MeetingCommandPlan::quietSuccess(A::deleteMeeting, 0));
    EXPECT_FALSE(MeetingCommandPlan::quietSuccess(A::deleteMeeting, 3));
    EXPECT_FALSE(MeetingCommandPlan::quietSuccess(A::recover, 0));
    EXPECT_FALSE(MeetingCommandPlan::quietSuccess(A::labelSpeakers, 0));

    // Recovery asks even after a failure that printed nothing. Labelling asks when its output
    // named a run; a message alone, such as "Done.", is not enough.
    EXPECT_TRUE(MeetingCommandPlan::asksWhetherLabelled(A::recover, ended(1)));
    EXPECT_TRUE(MeetingCommandPlan::asksWhetherLabelled(A::labelSpeakers, ended(0, CommandPrinted{std::nullopt, true})));
    EXPECT_FALSE(MeetingCommandPlan::asksWhetherLabelled(A::labelSpeakers, ended(0, CommandPrinted{"Done.", false})));
    EXPECT_FALSE(MeetingCommandPlan::asksWhetherLabelled(A::labelSpeakers, ended(0)));

    // A caller with a completion hears the message, else the code.
    EXPECT_EQ(MeetingCommandPlan::completionMessage(ended(3, CommandPrinted{"Half done.", false})), "Half done.");
    EXPECT_EQ(MeetingCommandPlan::completionMessage(ended(5)), "The command ended with code 5.");
    // The work under way is added in brackets when its text is known and dropped otherwise, so the
    // sentence reads well either way.
    EXPECT_EQ(MeetingCommandPlan::inUseCompletion("Deleting audio\u2026"), "Murmel is working on it (Deleting audio\u2026).");
    EXPECT_EQ(MeetingCommandPlan::inUseCompletion(std::nullopt), "Murmel is working on it.");
}

TEST(MeetingCommandPlan, TitlesAreShownOnOneLineAndCut) {
    EXPECT_EQ(MeetingCommandPlan::inUseMessage(MeetingCommandPlan::shownTitle("Plan\nreview")),
              "Murmel is working on \u201CPlan review\u201D.");
    // 70 letters are cut to 59 plus an ellipsis, which makes 60 characters. The limit is not one
    // of 60 bytes: the ellipsis takes three in UTF-8, so this title is 62 bytes long.
    const std::string shown = MeetingCommandPlan::shownTitle(std::string(70, 'a'));
    EXPECT_EQ(shown, std::string(59, 'a') + "\u2026");
}

}  // namespace MeetingCommandPlanTests
}  // namespace auren
