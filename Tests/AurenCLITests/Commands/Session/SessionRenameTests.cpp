/*
 * Runs `murmel session rename` on a finished meeting and checks three things together: the exit
 * status, what is printed on which stream, and the name stored in meeting.json. Within a test the
 * runs often share one meeting, so a later step starts from the name an earlier one saved and the
 * order of the steps matters. One test builds its arguments with MeetingRenameRun and decodes the
 * output as the app would. The last one swaps the tool for a helper program that returns a
 * prepared outcome, so that warnings and failures can be printed without having to be provoked.
 */
#include "AurenCLI/Commands/Session/SessionRename.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRun.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/SessionFolders.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionRenameTests {

namespace fs = std::filesystem;
namespace Command = SessionRenameCommand;
using nlohmann::json;
using testsupport::ToolRun;

// A finished meeting with a transcript, in a sessions folder of its own.
class RenameMeeting {
public:
    // The members are all constructed before this body runs, so folders_ can be used here although
    // it is declared last. It stays a member because the session path and the environment refer to
    // its folders for as long as the test runs.
    RenameMeeting() {
        testsupport::MeetingRequest made;
        made.transcript = testsupport::helloTranscript(0.2, 1.4);
        const testsupport::BuiltSession built = folders_.finished(made);
        session = built.folder;
        id = built.id;
    }

    // With this environment the tool looks for sessions in the test's own folder, which is what
    // lets a run name the meeting by its ID alone.
    std::map<std::string, std::string> environment() const { return folders_.environment(); }
    ToolRun run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> full{"session", "rename"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        return testsupport::runMurmel(full, environment());
    }
    // meeting.json's bytes; empty while there is none.
    std::string meetingFile() const {
        // The refusal tests compare the result with an empty string to show that no name was
        // written, which works because the finished meeting starts without this file.
        const fs::path file = SessionPaths::meetingInfo(session);
        return fs::exists(file) ? testsupport::readFile(file) : std::string();
    }
    // Needs a meeting.json to exist, so call it after a rename that succeeded: without the file
    // there is only empty text to decode, which is not a JSON document. A file that holds no name
    // gives an empty string.
    std::string storedName() const { return AurenJSON::decode<MeetingInfo>(meetingFile()).name.value_or(""); }

    fs::path session;
    std::string id;

private:
    testsupport::SessionFolders folders_;
};

std::string lowered(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(SessionRename, TheGroupListsItAndItsHelpLeavesTheAppsOptionOut) {
    const ToolRun group = testsupport::runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    // The line feed and the two spaces make this match an entry in the command list rather than
    // the word somewhere in a sentence.
    EXPECT_NE(group.out.find("\n  rename "), std::string::npos) << group.out;
    // Rename is listed after summarize. If summarize were missing, find would return npos, the
    // largest possible value, and the comparison would fail too.
    EXPECT_LT(group.out.find("\n  summarize "), group.out.find("\n  rename ")) << group.out;

    const ToolRun help = testsupport::runMurmel({"session", "rename", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("--generated"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("at most 60 characters"), std::string::npos) << help.out;
    // The option still works, as later tests use it; it is meant for the app's runs, and the help
    // must not offer it to people typing the command.
    EXPECT_EQ(help.out.find("--expect-id"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Apple"), std::string::npos) << help.out;
}

TEST(SessionRename, ANameAndGeneratedTogetherOrNeitherIsAUsageError) {
    const RenameMeeting meeting;
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The second case passes an empty string as the name. It still clashes with --generated, so
    // what counts is whether a name argument was given, not whether it has any text in it.
    const std::vector<Case> cases{
        {{meeting.session.string(), "New name", "--generated"}, "Give a name or --generated, not both."},
        {{meeting.session.string(), "", "--generated"}, "Give a name or --generated, not both."},
        {{meeting.session.string()}, "Give the new name, or --generated to show the generated title again."},
        {{meeting.session.string(), "--json"}, "Give the new name, or --generated to show the generated title again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun refused = meeting.run(c.arguments);
        EXPECT_EQ(refused.status, 64);
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(refused.err.starts_with("Error: " + c.message + "\n")) << refused.err;
        // Nothing may be stored by a refused run. This also keeps the cases independent, since
        // they share one meeting.
        EXPECT_EQ(meeting.meetingFile(), "");
    }
}

TEST(SessionRename, ANameIsCleanedSavedAndShownWithTheTitle) {
    const RenameMeeting meeting;
    // Cleaning removes the spaces at both ends and reduces the three in the middle to one, so the
    // stored name and the printed title are both "New name".
    const ToolRun renamed = meeting.run({meeting.session.string(), "  New   name "});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "Renamed the meeting. Title: New name\n");
    EXPECT_EQ(renamed.err, "");
    EXPECT_EQ(meeting.storedName(), "New name");

    // Given by ID and already in its clean form, the name equals the stored one. That is a success
    // with status 0 and a different message, not an error.
    const ToolRun again = meeting.run({meeting.id, "New name"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.out.starts_with("The meeting already has this name.")) << again.out;

    // After "--" a name that starts with a hyphen is a name.
    const ToolRun hyphen = meeting.run({"--", meeting.session.string(), "-weird name"});
    EXPECT_EQ(hyphen.status, 0) << hyphen.err;
    EXPECT_EQ(hyphen.out, "Renamed the meeting. Title: -weird name\n");
    EXPECT_EQ(meeting.storedName(), "-weird name");

    // --generated gives the meeting back the name it has without the user's.
    const ToolRun generated = meeting.run({meeting.session.string(), "--generated", "--json"});
    EXPECT_EQ(generated.status, 0) << generated.err;
    EXPECT_EQ(generated.err, "");
    const auto outcome = AurenJSON::decode<Command::Outcome>(generated.out);
    EXPECT_EQ(outcome.status, Command::Status::renamed);
    // Which source the name falls back to is left open; it must only no longer be the user's. This
    // outcome is kept as the yardstick for the blank name further down.
    EXPECT_NE(outcome.nameSource, MeetingNameSource::user);
    EXPECT_EQ(outcome.sessionID, meeting.id);

    // An empty name passes the checks and counts as no name.
    ASSERT_EQ(meeting.run({meeting.session.string(), "Again"}).status, 0);
    const ToolRun empty = meeting.run({meeting.session.string(), " ", "--json"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    const auto emptied = AurenJSON::decode<Command::Outcome>(empty.out);
    EXPECT_EQ(emptied.status, Command::Status::renamed);
    // A single space cleans to nothing, so the run must end in the same state as --generated did:
    // the same source and the same title.
    EXPECT_EQ(emptied.nameSource, outcome.nameSource);
    EXPECT_EQ(emptied.title, outcome.title);
}

// Transcript files that cannot be rewritten leave the name saved, and the
// message says how to update them from here: the same rename again.
TEST(SessionRename, TranscriptFilesNotRewrittenAreUpdatedByTheSameRenameAgain) {
    const RenameMeeting meeting;
    const fs::path exports = SessionPaths::exports(meeting.session);
    fs::remove_all(exports);
    // A plain file where the exports folder belongs makes writing the transcript files fail, while
    // meeting.json next to it can still be written.
    testsupport::writeFile(exports, "not a folder");

    const ToolRun warned = meeting.run({meeting.id, "Budget"});
    // Status 3 marks a rename that was saved with a warning. It differs from 0, where all was
    // updated, and from 1, where nothing was renamed.
    EXPECT_EQ(warned.status, 3) << warned.err;
    // Without --json the warning is part of the message on standard output, so standard error
    // stays empty.
    EXPECT_EQ(warned.err, "");
    EXPECT_EQ(warned.out,
              "Renamed the meeting. Its transcript files could not be updated: exports must be a folder, not a file "
              "or a symbolic link. Renaming it the same way again updates them. Title: Budget\n");
    EXPECT_EQ(meeting.storedName(), "Budget");

    // With the blocking file gone, the next run is free to make the folder. The name is already
    // "Budget" by then, so the run proves that the files are rewritten even when the name does not
    // change.
    fs::remove(exports);
    const ToolRun again = meeting.run({meeting.id, "Budget"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "The meeting already has this name. Title: Budget\n");
    // Checked with ASSERT because the next line reads the file.
    ASSERT_TRUE(fs::is_regular_file(exports / "transcript.md"));
    EXPECT_TRUE(testsupport::readFile(exports / "transcript.md").starts_with("# Budget\n"));
}

TEST(SessionRename, AFolderHoldingAnotherMeetingIsLeftAlone) {
    const RenameMeeting meeting;
    const std::string other = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // The meeting gets its ID when it is built, so this makes sure that the fixed one really names
    // a different meeting.
    ASSERT_NE(other, meeting.id);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        std::vector<std::string> arguments{"--expect-id", other};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // The folder and the name come after "--", behind the options, as anything that follows it
        // is read as a plain argument.
        arguments.insert(arguments.end(), {"--", meeting.session.string(), "Other"});
        const ToolRun refused = meeting.run(arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "This folder holds another meeting; nothing was changed.\n");
        // The refusal is printed on standard error in both modes. Only --json adds a document on
        // standard output, with the failed status, so that a program can read the result without
        // parsing the message.
        if (options.empty()) {
            EXPECT_EQ(refused.out, "");
        } else {
            EXPECT_EQ(AurenJSON::decode<Command::Outcome>(refused.out).status, Command::Status::failed);
        }
        EXPECT_EQ(meeting.meetingFile(), "");
    }

    // The meeting's own id, in lower case, is the same meeting.
    const ToolRun accepted =
        meeting.run({"--expect-id", lowered(meeting.id), "--", meeting.session.string(), "Planning"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(accepted.out, "Renamed the meeting. Title: Planning\n");
    EXPECT_EQ(meeting.storedName(), "Planning");
}

// The arguments the app passes, run by the real tool and decoded as the app
// decodes them.
TEST(SessionRename, TheAppsRunsAreDecodedFromTheDocumentAlone) {
    const RenameMeeting meeting;
    // Runs the tool with the arguments made for a request and decodes the whole of standard
    // output, so a stray line there would break the decoding. It also holds the process to its
    // document: the exit status must equal the exitCode inside it.
    const auto app = [&](const MeetingRenameRequest& request, const std::string& expectedID) {
        const ToolRun run = testsupport::runMurmel(MeetingRenameRun::arguments(meeting.session, request, expectedID),
                                                   meeting.environment());
        const auto outcome = AurenJSON::decode<Command::Outcome>(run.out);
        EXPECT_EQ(run.status, outcome.exitCode);
        return outcome;
    };

    // A name that looks like an option shows that the built arguments keep it a name: it comes
    // back as the title and is stored unchanged.
    const auto named = app(MeetingRenameRequest::user("--force"), meeting.id);
    EXPECT_EQ(named.status, Command::Status::renamed) << named.message;
    EXPECT_EQ(named.title, "--force");
    // A clean success gives no alert, so the app has nothing to show the user.
    EXPECT_EQ(MeetingRenameRun::alert(named, "Standup", std::nullopt, "Update Transcript Files"), std::nullopt);
    EXPECT_EQ(meeting.storedName(), "--force");

    const auto generated = app(MeetingRenameRequest::generated(), meeting.id);
    EXPECT_EQ(generated.status, Command::Status::renamed) << generated.message;
    EXPECT_EQ(generated.exitCode, 0);

    // The expected ID is not the one in the folder, as if the folder now held another meeting. The
    // run fails, and this time an alert is due, with the text the command itself defines.
    const auto moved = app(MeetingRenameRequest::user("Elsewhere"), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(moved.status, Command::Status::failed);
    const auto alert = MeetingRenameRun::alert(moved, "Standup", std::nullopt, "Update Transcript Files");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text, Command::anotherMeetingMessage);
}

// Outcomes a real folder cannot easily be made to give, through a body that
// answers them.
TEST(SessionRename, AWarningOrAFailureIsPrintedAsTheBodySaysAndEndsWithItsCode) {
    const RenameMeeting meeting;
    const testsupport::TemporaryFolder folder;
    const fs::path asked = folder / "request.json";

    Command::Outcome warned;
    warned.sessionID = meeting.id;
    warned.status = Command::Status::renamed;
    warned.name = "Two lines";
    warned.nameSource = MeetingNameSource::user;
    // The line feed and the tab are there for the printing: on standard output each must turn into
    // one space, so that the title stays on a single line. The JSON document keeps them as they
    // are.
    warned.title = "Two\nlines\tand a tab";
    warned.renamed = true;
    warned.message = std::string(Command::renamedMessage) + Command::durabilityWarning + "fsync failed.";
    warned.exitCode = 3;
    Command::Outcome failed;
    failed.sessionID = meeting.id;
    failed.message = std::string(Command::notRenamedPrefix) + "the disk is full.";
    failed.title = "Standup";
    failed.exitCode = 1;

    struct Case {
        std::string name;
        Command::Outcome outcome;
        std::vector<std::string> options;
        std::string out;  // for --json: empty, the document is decoded instead
        std::string err;
    };
    // A warning's message goes to standard output followed by the title, but moves to standard
    // error with --json, where standard output belongs to the document. A failure's message goes
    // to standard error either way, and its title is not printed.
    const std::vector<Case> cases{
        {"warning", warned, {}, warned.message + " Title: Two lines and a tab\n", ""},
        {"warning, --json", warned, {"--json"}, "", warned.message + "\n"},
        {"failure", failed, {}, "", failed.message + "\n"},
        {"failure, --json", failed, {"--json"}, "", failed.message + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> environment = meeting.environment();
        // The helper gets its answer through the environment: the outcome it is to return, as
        // JSON, and the path where it is to record the request it received.
        environment["RENAME_PROBE_OUTCOME"] = json(c.outcome).dump();
        environment["RENAME_PROBE_REQUEST"] = asked.string();
        // Setting the zone here makes the recorded one predictable, whatever zone the machine
        // running the tests is in.
        environment["TZ"] = "Asia/Tokyo";
        std::vector<std::string> arguments{"session", "rename", "--expect-id", meeting.id};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"--", meeting.session.string(), "  Two\nlines "});
        const ToolRun run = testsupport::runProgram(testsupport::cliHelper("rename_probe"), arguments, environment);
        EXPECT_EQ(run.status, c.outcome.exitCode);
        EXPECT_EQ(run.err, c.err);
        if (c.options.empty()) {
            EXPECT_EQ(run.out, c.out);
        } else {
            EXPECT_EQ(AurenJSON::decode<Command::Outcome>(run.out), c.outcome) << run.out;
        }
        // The name as typed (the body cleans it), the id and the zone of the process.
        EXPECT_EQ(json::parse(testsupport::readFile(asked)),
                  json({{"expectedID", meeting.id},
                        {"name", "  Two\nlines "},
                        {"session", meeting.session.string()},
                        {"timeZone", "Asia/Tokyo"}}));
    }
}

}  // namespace SessionRenameTests
}  // namespace auren
