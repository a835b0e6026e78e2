/*
 * Checks the `session summarize` command by its exit status, its output streams, its JSON document
 * and the job lock it leaves behind. SummaryMeeting gives a test its own finished meeting and
 * support folder, and reaches the command in two ways: the real tool, which finds no local model
 * there, and a probe program. Given a scripted outcome in its environment, the probe answers with
 * it, which tests the printing alone; without one it runs the real body against a model that waits
 * until stopped. Several tests also compare the session's files before and after, since a run that
 * fails must leave them as they were.
 */
#include "AurenCLI/Commands/Session/SessionSummarize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <signal.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionSummarizeTests {

namespace fs = std::filesystem;
namespace Command = SessionSummarizeCommand;
using nlohmann::json;
using testsupport::ToolRun;

// A finished meeting whose transcript says "hello there", in a sessions
// folder of its own with an empty support folder (no local model, no people).
class SummaryMeeting {
public:
    // The session and its ID are assigned in the body because folders_ is declared after them and
    // is not yet built when they are initialized.
    SummaryMeeting() {
        testsupport::MeetingRequest made;
        made.transcript = testsupport::helloTranscript(0.2, 1.4);
        const testsupport::BuiltSession built = folders_.finished(made);
        session = built.folder;
        id = built.id;
        fs::create_directories(folders_.support());
    }

    fs::path support() const { return folders_.support(); }
    // The tests both hold this file and read it, so the path has to be the one the command itself
    // locks under the support folder.
    fs::path jobLock() const { return support() / "deep-transcription.lock"; }
    std::map<std::string, std::string> environment() const { return folders_.environment(); }

    std::vector<std::string> arguments(const std::vector<std::string>& options) const {
        std::vector<std::string> arguments{"session", "summarize", session.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }
    ToolRun run(const std::vector<std::string>& options = {}) const {
        return testsupport::runMurmel(arguments(options), environment());
    }
    // The probe whose body answers `outcome` at once; what the body was
    // asked lands in `request` when one is named.
    ToolRun scripted(const Command::Outcome& outcome, const std::vector<std::string>& options = {},
                     const fs::path& request = {}) const {
        // The local map hides the method of the same name, hence the call through `this`. It is a
        // copy, so the probe's variables do not leak into later runs.
        std::map<std::string, std::string> environment = this->environment();
        environment["SUMMARIZE_PROBE_OUTCOME"] = json(outcome).dump();
        if (!request.empty()) environment["SUMMARIZE_PROBE_REQUEST"] = request.string();
        return testsupport::runProgram(testsupport::cliHelper("summarize_probe"), arguments(options), environment);
    }
    // The holder's description stays in the file after the lock is released, so it can be read
    // once the run has ended. Having content there does not mean that the lock is held.
    json holder() const { return json::parse(testsupport::readFile(jobLock())); }

    fs::path session;
    std::string id;

private:
    testsupport::SessionFolders folders_;
};

// Only the two lists vary, because they decide which headings are printed; title, text and date
// are fixed so that the expected output can be spelled out.
MeetingSummaryRecord summaryRecord(std::vector<std::string> points, std::vector<std::string> actions) {
    MeetingSummaryRecord record;
    record.sessionID = "S";
    record.transcriptID = "R1";
    record.title = "Weekly planning";
    record.summary = "The team went over the plan for the week.";
    record.points = std::move(points);
    record.actions = std::move(actions);
    record.model = "scripted";
    record.createdAt = dateFromUnixSeconds(1'700'000'000);
    return record;
}

Command::Outcome outcomeOf(Command::Status status, std::int32_t exitCode, std::string message,
                           std::optional<MeetingSummaryRecord> summary = std::nullopt) {
    Command::Outcome outcome;
    outcome.sessionID = "S";
    outcome.status = std::move(status);
    outcome.transcriptID = "R1";
    outcome.summary = std::move(summary);
    // True only for a full success that has a summary: exit status 3 with a summary gives false,
    // and so does 0 without one. The outcome's own field is read because the parameter has just
    // been moved from.
    outcome.exportsUpdated = exitCode == 0 && outcome.summary.has_value();
    outcome.message = std::move(message);
    outcome.exitCode = exitCode;
    return outcome;
}

TEST(SessionSummarize, TheGroupListsItAndItsHelpLeavesTheAppsOptionOut) {
    const ToolRun group = testsupport::runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    // The line break, indent and trailing space pin a list entry, so the word "summarize" inside
    // some description would not satisfy this.
    EXPECT_NE(group.out.find("\n  summarize "), std::string::npos) << group.out;
    // If deep-transcribe were missing, find would return npos, the largest value, and the
    // comparison would fail as it should.
    EXPECT_LT(group.out.find("\n  deep-transcribe "), group.out.find("\n  summarize ")) << group.out;

    const ToolRun help = testsupport::runMurmel({"session", "summarize", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("--force"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--json"), std::string::npos) << help.out;
    // The option is left out of the help but is still accepted;
    // TheAppsRequestIdAndForceReachTheBody passes it.
    EXPECT_EQ(help.out.find("--answers-request"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Nothing leaves this"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Apple"), std::string::npos) << help.out;
    // A case-sensitive substring search: "machine" in the help passes, while "Machine" would fail.
    EXPECT_EQ(help.out.find("Mac"), std::string::npos) << help.out;
}

TEST(SessionSummarize, WithoutTheLocalModelNothingIsSummarizedAndTheLockIsLeftFree) {
    const SummaryMeeting meeting;
    const std::string message = "Meetings are not summarized: install it with murmel setup --tidy-model.";
    // Compared after both runs, so neither the plain nor the forced one may add, change or remove
    // a session file.
    const auto before = testsupport::sessionFiles(meeting.session);

    const ToolRun text = meeting.run();
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, message + "\n");
    // The process ID cannot be known beforehand, so it is copied from the file itself. Everything
    // else is compared exactly, and an extra or missing key fails.
    EXPECT_EQ(meeting.holder(), json::parse(R"({"force":false,"kind":"summary","pid":)" +
                                            meeting.holder()["pid"].dump() + R"(,"sessionID":")" + meeting.id +
                                            R"("})"));
    EXPECT_EQ(DeepTranscriptionLock::state(meeting.jobLock(), testsupport::testEnv()), DeepTranscriptionLock::State::free());

    const ToolRun document = meeting.run({"--json", "--force"});
    EXPECT_EQ(document.status, 1);
    // The message goes to the error stream with --json too, which leaves standard output holding
    // nothing but the document.
    EXPECT_EQ(document.err, message + "\n");
    const auto outcome = AurenJSON::decode<Command::Outcome>(document.out);
    EXPECT_EQ(outcome.status, Command::Status::unavailable);
    EXPECT_EQ(outcome.message, message);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.sessionID, meeting.id);
    EXPECT_FALSE(outcome.summary);
    // The second run has replaced the first one's entry, where force was false.
    EXPECT_EQ(meeting.holder()["force"], true);
    EXPECT_EQ(testsupport::sessionFiles(meeting.session), before);
}

TEST(SessionSummarize, ADamagedManifestIsTheBodysToReportAndTheFolderNamesTheLocksHolder) {
    const SummaryMeeting meeting;
    // The JSON breaks off before the value of "id", so the session's ID cannot be taken from the
    // manifest.
    testsupport::writeFile(meeting.session / "manifest.json", "{\"schemaVersion\":1,\"id\":");
    const ToolRun document = meeting.run({"--json"});
    EXPECT_EQ(document.status, 1);
    const auto outcome = AurenJSON::decode<Command::Outcome>(document.out);
    EXPECT_EQ(outcome.status, Command::Status::unreadable) << outcome.message;
    EXPECT_EQ(document.err, outcome.message + "\n");
    // Establishes what the next check relies on: the folder's name without its extension is the
    // ID, so the lock's entry can be right with the manifest unreadable.
    EXPECT_EQ(meeting.session.filename().string(), meeting.id + ".auren");
    EXPECT_EQ(meeting.holder()["sessionID"], meeting.id);
    EXPECT_EQ(meeting.holder()["kind"], "summary");
}

TEST(SessionSummarize, AnotherJobOnThisComputerMakesItBusyAfterItsWait) {
    const SummaryMeeting meeting;
    // Another process holds the lock until this object goes out of scope at the end of the test,
    // so both runs below find it taken.
    const testsupport::LockHolderProcess child(meeting.jobLock());

    const ToolRun text = meeting.run();
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err,
              "Another final transcript, meeting summary or echo analysis is running on this computer; try again "
              "when it ends.\n");

    const ToolRun document = meeting.run({"--json"});
    EXPECT_EQ(document.status, 1);
    EXPECT_EQ(document.err, text.err);
    const auto outcome = AurenJSON::decode<Command::Outcome>(document.out);
    EXPECT_EQ(outcome.status, Command::Status::busy);
    EXPECT_EQ(outcome.sessionID, meeting.id);
    // Busy is a passing state, and this answer tells a caller that the same request may succeed
    // later.
    EXPECT_TRUE(outcome.status.retriesLater());
}

TEST(SessionSummarize, APeopleStoreThatCannotBeReadEndsTheRunBeforeTheLockIsTried) {
    struct Case {
        std::string name;
        std::string profiles;
        Command::Status status;
        std::string message;
    };
    // The two cases part on what is wrong with the store: text that is not JSON is unreadable,
    // while well-formed JSON with a higher schema version is a failure with advice to update. The
    // first message is only a prefix, since details follow it.
    const std::vector<Case> cases{
        {"damaged", "{", Command::Status::unreadable, "Cannot read the people store: "},
        {"newer version", R"({"schemaVersion":2,"rememberVoices":true,"profiles":[]})", Command::Status::failed,
         "Cannot read the people store: profiles.json was written by a newer version of Murmel; update Murmel to "
         "read it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new meeting for each case, so that a lock file from an earlier case cannot affect the
        // last check.
        const SummaryMeeting meeting;
        fs::create_directories(meeting.support() / "Speakers");
        testsupport::writeFile(meeting.support() / "Speakers" / "profiles.json", c.profiles);

        const ToolRun text = meeting.run();
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_TRUE(text.err.starts_with(c.message)) << text.err;
        // Any details added to the message must stay on its one line.
        EXPECT_EQ(testsupport::linesOf(text.err).size(), 1u) << text.err;

        const ToolRun document = meeting.run({"--json"});
        EXPECT_EQ(document.status, 1);
        const auto outcome = AurenJSON::decode<Command::Outcome>(document.out);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.sessionID, meeting.id);
        EXPECT_FALSE(outcome.summary);
        EXPECT_EQ(outcome.message + "\n", text.err);
        EXPECT_EQ(document.err, text.err);
        // A run that gets as far as the lock leaves its file behind, so the missing file shows
        // that the run ended earlier.
        EXPECT_FALSE(fs::exists(meeting.jobLock()));
    }
}

// How each outcome of the body is printed, through a body that answers it.
TEST(SessionSummarize, TheOutcomeIsPrintedAsTheSummaryTheMessageOrTheDocument) {
    const SummaryMeeting meeting;
    const std::string notRewritten =
        "Summarized the meeting. The transcript files were not rewritten: the disk is full.";
    struct Case {
        std::string name;
        Command::Outcome outcome;
        std::vector<std::string> options;
        std::string out;  // for --json: empty, the document is decoded instead
        std::string err;
    };
    // The rows cover these rules for plain text. With exit status 0 or 3 the summary goes to
    // standard output, and an empty list loses its heading as well. A message goes to the error
    // stream when the status is not 0; at 0 it is dropped if there is a summary and takes its
    // place on standard output if there is none. So status 3 fills both streams, and status 1
    // prints no summary even when it carries one.
    const std::vector<Case> cases{
        {"current, points and no actions",
         outcomeOf(Command::Status::current, 0, Command::currentMessage,
                   summaryRecord({"The plan stands.", "Ann books the room."}, {})),
         {},
         "Weekly planning\n\nThe team went over the plan for the week.\n\nKey points:\n- The plan stands.\n"
         "- Ann books the room.\n",
         ""},
        {"written, no lists", outcomeOf(Command::Status::written, 0, Command::writtenMessage, summaryRecord({}, {})),
         {}, "Weekly planning\n\nThe team went over the plan for the week.\n", ""},
        {"written without the transcript files",
         outcomeOf(Command::Status::written, 3, notRewritten, summaryRecord({"The plan stands."}, {"Send it."})),
         {},
         "Weekly planning\n\nThe team went over the plan for the week.\n\nKey points:\n- The plan stands.\n\n"
         "Action items:\n- Send it.\n",
         notRewritten + "\n"},
        {"a failure that carries a summary prints only its message",
         outcomeOf(Command::Status::failed, 1, "Cannot save the summary: no space.", summaryRecord({"A"}, {"B"})),
         {}, "", "Cannot save the summary: no space.\n"},
        {"no transcript", outcomeOf(Command::Status::noTranscript, 1, Command::noTranscriptMessage), {}, "",
         std::string(Command::noTranscriptMessage) + "\n"},
        {"done without a summary", outcomeOf(Command::Status::written, 0, Command::republishedMessage), {},
         std::string(Command::republishedMessage) + "\n", ""},
        {"--json, exit 3",
         outcomeOf(Command::Status::written, 3, notRewritten, summaryRecord({"The plan stands."}, {})),
         {"--json"}, "", notRewritten + "\n"},
        {"--json, exit 0",
         outcomeOf(Command::Status::current, 0, Command::currentMessage, summaryRecord({}, {"Send it."})),
         {"--json"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = meeting.scripted(c.outcome, c.options);
        // The body's exit code becomes the process's status unchanged, 3 included.
        EXPECT_EQ(run.status, c.outcome.exitCode);
        EXPECT_EQ(run.err, c.err);
        if (c.options.empty()) {
            EXPECT_EQ(run.out, c.out);
        } else {
            // Comparing the decoded document with the scripted outcome checks every field that its
            // equality covers, without fixing the JSON's layout or key order.
            EXPECT_EQ(AurenJSON::decode<Command::Outcome>(run.out), c.outcome) << run.out;
        }
    }
}

TEST(SessionSummarize, TheAppsRequestIdAndForceReachTheBody) {
    const SummaryMeeting meeting;
    const testsupport::TemporaryFolder folder;
    const fs::path asked = folder / "request.json";
    const auto outcome = outcomeOf(Command::Status::current, 0, Command::currentMessage, summaryRecord({}, {}));

    // ASSERT rather than EXPECT, because the request file read next is of use only if the probe
    // ran.
    ASSERT_EQ(meeting.scripted(outcome, {"--answers-request", "request-7", "--force"}, asked).status, 0);
    EXPECT_EQ(json::parse(testsupport::readFile(asked)),
              json({{"answersRequest", "request-7"}, {"force", true}, {"session", meeting.session.string()},
                    {"timeout", 90.0}}));

    ASSERT_EQ(meeting.scripted(outcome, {}, asked).status, 0);
    // The same file is written again, so nothing may remain from the first request. Without the
    // option the answersRequest key is absent, not null, while force is still given as false. The
    // timeout is 90 in both requests, though no argument sets it.
    EXPECT_EQ(json::parse(testsupport::readFile(asked)),
              json({{"force", false}, {"session", meeting.session.string()}, {"timeout", 90.0}}));
}

// The real body, with a model whose calls wait until they are stopped.
TEST(SessionSummarize, CtrlCStopsTheModelAndWritesNothing) {
    for (const bool document : {false, true}) {
        SCOPED_TRACE(document ? "--json" : "text");
        const SummaryMeeting meeting;
        const auto before = testsupport::sessionFiles(meeting.session);
        // No scripted outcome is put in the environment here, and that is what makes the probe run
        // the real body.
        testsupport::ToolProcess tool(testsupport::cliHelper("summarize_probe"),
                                      meeting.arguments(document ? std::vector<std::string>{"--json"}
                                                                 : std::vector<std::string>{}),
                                      meeting.environment());
        // Waiting for this text places the signal inside the model's call; sent at once, it could
        // arrive before the summarizing had begun.
        tool.errorUntil("(summarizing)");
        ASSERT_EQ(::kill(tool.pid(), SIGINT), 0);
        const int status = tool.finish();
        // True only if the process ended by itself and was not killed by the signal. The exit
        // status on the next line has a meaning only in that case.
        ASSERT_TRUE(WIFEXITED(status)) << tool.error();
        EXPECT_EQ(WEXITSTATUS(status), 1) << tool.error();
        // Checking the end of the stream fixes the order too: the stop notice comes first, then
        // the result, and nothing after it.
        EXPECT_TRUE(tool.error().ends_with("(summarizing)\n"
                                           "Stopping\u2026 (press Ctrl-C again to quit at once)\n"
                                           "Summarizing was cancelled; nothing was written.\n"))
            << tool.error();
        // The long wait for the model was announced before it began.
        const std::vector<std::string> lines = testsupport::linesOf(tool.error());
        const auto asked = std::find(lines.begin(), lines.end(), "(summarizing)");
        // std::prev must not be applied to the first element, so the test stops here if no line
        // comes before the marker. This also covers an empty stream, where begin and end are
        // equal.
        ASSERT_NE(asked, lines.begin()) << tool.error();
        EXPECT_TRUE(std::prev(asked)->starts_with("Summarizing: ")) << tool.error();
        if (document) {
            // A cancelled run still delivers a whole document, so a caller reading JSON learns how
            // it ended.
            const auto outcome = AurenJSON::decode<Command::Outcome>(tool.output());
            EXPECT_EQ(outcome.status, Command::Status::cancelled);
            EXPECT_EQ(outcome.sessionID, meeting.id);
        } else {
            EXPECT_EQ(tool.output(), "");
        }
        EXPECT_EQ(testsupport::sessionFiles(meeting.session), before);
        // Cancelling must release the lock as well, or the next job on this computer would find it
        // busy.
        EXPECT_EQ(DeepTranscriptionLock::state(meeting.jobLock(), testsupport::testEnv()), DeepTranscriptionLock::State::free());
    }
}

}  // namespace SessionSummarizeTests
}  // namespace auren
