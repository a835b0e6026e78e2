/*
 * Runs `session clean-audio` through the tool on meetings built on disk, then checks the exit
 * status, both output streams and the files that remain. The fixture builds one back-dated
 * meeting, starts the tool with an environment that points at its own folders, and afterwards
 * compares a folder snapshot and asks whether the locks are free. The exit status tells the
 * outcomes apart: 0 for audio deleted or that would be deleted, 3 for audio kept by the rule, 64
 * for a usage error and 1 for a failure. A dry run has to come before a real one on the same
 * meeting, since the real run takes the audio away.
 */
#include "AurenCLI/Commands/Session/SessionCleanAudio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionCleanAudioTests {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::runMurmel;
using testsupport::SessionFolders;
using testsupport::ToolRun;

// Seconds in a day. The constructor multiplies it by the age in days, so the default 8 gives
// 691'200 seconds.
constexpr std::int64_t day = 86'400;

// A meeting in a sessions folder of its own, `days` old: labelled (unless
// asked otherwise), with meeting.json and a transcript file, so that the
// clean-up takes its audio with --older-than 7 when it is 8 days old.
class CLICleanup {
    // Built the meeting and also names the support folder and the environment, so the tool and the
    // checks look at the same places.
    SessionFolders folders_;

public:
    // `CLICleanup(false)` is old enough but unlabelled, and `CLICleanup(true, 1)` is labelled but
    // too young, so a test can break one condition of the rule at a time.
    explicit CLICleanup(bool labelled = true, std::int64_t days = 8) {
        testsupport::MeetingRequest request;
        request.seconds = 5;
        // Set for the unlabelled meeting alone; the labelled builder gets the request without a
        // transcript.
        if (!labelled) request.transcript = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
        const testsupport::BuiltSession built = labelled ? folders_.labelled(request) : folders_.finished(request);
        session = built.folder;
        id = built.id;
        SessionFolders::nameMeeting(session, "Standup");
        // Date may count in another unit than the system clock, and a conversion that could lose
        // precision has to be spelled out.
        const Date now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
        // The age is measured from the real clock, so a meeting of 8 days is a moment older than
        // that when the tool runs: past a limit of 7, short of a limit of 10.
        SessionFolders::backDate(session, now - std::chrono::seconds(days * day));
        // A file outside the audio folder, there to show that a deletion leaves the exports alone.
        testsupport::writeFile(session / "exports" / "transcript.md", "# Standup\n");
    }

    fs::path support() const { return folders_.support(); }
    // Has to be the file the tool itself locks: the busy case holds it from another process and
    // expects the tool to notice.
    fs::path jobLock() const { return support() / "deep-transcription.lock"; }
    std::map<std::string, std::string> environment() const { return folders_.environment(); }

    ToolRun run(std::vector<std::string> options) const { return runOn(session.string(), std::move(options)); }
    // Takes any session argument, so a test can pass an ID or a path that does not exist. The
    // options follow it: `session clean-audio <path> --older-than 7`.
    ToolRun runOn(const std::string& path, std::vector<std::string> options) const {
        std::vector<std::string> arguments{"session", "clean-audio", path};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, environment());
    }

    // The folder without its lock files.
    std::map<std::string, std::string> snapshot() const {
        // A run may take and release a lock without changing the meeting, so lock files must not
        // make two snapshots differ.
        return testsupport::folderSnapshot(session, {".processing.lock", ".writer.lock", ".speakers.lock"});
    }

    // Asks for the state of both the computer-wide job lock and the session's own lease. Looking
    // for the lock file would not do, because the file can remain after the lock is released.
    bool locksFree() const {
        return DeepTranscriptionLock::state(jobLock(), testsupport::testEnv()) == DeepTranscriptionLock::State::free() &&
               !SessionArchive::isProcessing(session, testsupport::testEnv());
    }

    fs::path session;
    std::string id;
};

TEST(SessionCleanAudio, ItsHelpNamesTheOptionAndTheOneJobAtATime) {
    const ToolRun help = runMurmel({"session", "clean-audio", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("--older-than"), std::string::npos) << help.out;
    // The sentence is searched for as one piece, so a line break inside it in the help text would
    // fail here.
    EXPECT_NE(help.out.find("one runs at a time on this computer."), std::string::npos) << help.out;
}

// The value is checked first: a meeting that qualifies keeps every file, and
// a path that names nothing is not even looked at.
TEST(SessionCleanAudio, ARefusedOlderThanIsAUsageErrorThatTouchesNothing) {
    const CLICleanup meeting;
    const auto before = meeting.snapshot();
    struct Case {
        std::string path;
        std::vector<std::string> options;
        std::string message;  // the start of standard error; empty: the parser's own words
    };
    // A number that parses but is below 1 gets this exact message; text that does not parse gets
    // the parser's own.
    const std::string tooSmall = "Error: --older-than must be at least 1.\n";
    // The two long values lie one step outside the signed 64-bit range, whose upper end is
    // accepted in a later test. The path that does not exist gets the message about the value,
    // which shows that the value is judged first.
    const std::vector<Case> cases{
        {meeting.session.string(), {"--older-than", "0"}, tooSmall},
        {meeting.session.string(), {"--older-than", "-3", "--json"}, tooSmall},
        {"/nowhere/x.auren", {"--older-than", "0"}, tooSmall},
        {meeting.session.string(), {}, ""},
        {meeting.session.string(), {"--older-than", "x"}, ""},
        // Beyond 64 bits, or in another base, is no number of days either.
        {meeting.session.string(), {"--older-than", "9223372036854775808"}, ""},
        {meeting.session.string(), {"--older-than", "-9223372036854775809"}, ""},
        {meeting.session.string(), {"--older-than", "0x10"}, ""},
        {meeting.session.string(), {"--older-than", "7days"}, ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = meeting.runOn(c.path, c.options);
        // Every case with options has the value in second place, so at(1) does not throw.
        const std::string what = c.options.empty() ? "no --older-than" : c.options.at(1);
        // 64 is EX_USAGE, the customary status for a wrong command line.
        EXPECT_EQ(run.status, 64) << what << ": " << run.err;
        EXPECT_EQ(run.out, "") << what;
        // An empty message matches any text, so for the parser's refusals the status, the empty
        // output and the usage text are what is checked.
        EXPECT_TRUE(run.err.starts_with(c.message)) << what << ": " << run.err;
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << what << ": " << run.err;
    }
    EXPECT_EQ(meeting.snapshot(), before);
    // The lock file is not even created, so the refusal comes before the job lock is tried.
    EXPECT_FALSE(fs::exists(meeting.jobLock()));
}

TEST(SessionCleanAudio, ADryRunDecidesAndARunDeletesTheAudio) {
    const CLICleanup meeting;
    const auto before = meeting.snapshot();

    // The session ID, in lower case, is looked up in the sessions folder.
    std::string lowerID = meeting.id;
    // The parameter is an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(lowerID.begin(), lowerID.end(), lowerID.begin(), [](unsigned char c) { return std::tolower(c); });
    const ToolRun dry = meeting.runOn(lowerID, {"--older-than", "7", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "Would delete the audio (dry run; nothing changed).\n");
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(meeting.snapshot(), before);

    const ToolRun dryJSON = meeting.run({"--older-than", "7", "--dry-run", "--json"});
    EXPECT_EQ(dryJSON.status, 0) << dryJSON.err;
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Parsed objects compare equal whatever the order of their keys.
    EXPECT_EQ(json::parse(dryJSON.out), (json{{"result", "wouldDelete"}, {"sessionID", meeting.id}}));
    EXPECT_EQ(meeting.snapshot(), before);
    EXPECT_TRUE(meeting.locksFree());

    const ToolRun deleted = meeting.run({"--older-than", "7"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "Deleted the audio; the transcript, speaker labels and transcript files are kept.\n");
    EXPECT_EQ(deleted.err, "");
    EXPECT_FALSE(fs::exists(meeting.session / "audio"));
    // A file at this path records the deletion, while the export and the manifest checked below
    // stay in place.
    EXPECT_TRUE(fs::is_regular_file(SessionPaths::audioDeleted(meeting.session)));
    EXPECT_TRUE(fs::is_regular_file(meeting.session / "exports" / "transcript.md"));
    EXPECT_TRUE(fs::is_regular_file(SessionPaths::manifest(meeting.session)));
    EXPECT_TRUE(meeting.locksFree());

    // Once the audio is gone it stays gone: a second run keeps nothing to delete.
    const ToolRun again = meeting.run({"--older-than", "7", "--json"});
    EXPECT_EQ(again.status, 3) << again.err;
    EXPECT_EQ(json::parse(again.out),
              (json{{"reason", "its audio is already deleted"}, {"result", "kept"}, {"sessionID", meeting.id}}));
}

TEST(SessionCleanAudio, AudioTheRuleKeepsEndsWithThreeAndItsReason) {
    // Eight days old like the default meeting, so the missing labels are the one thing that keeps
    // its audio.
    const CLICleanup unlabelled(false);
    const auto before = unlabelled.snapshot();
    const ToolRun text = unlabelled.run({"--older-than", "7"});
    EXPECT_EQ(text.status, 3) << text.err;
    EXPECT_EQ(text.out, "Kept the audio: speakers not labelled.\n");
    EXPECT_EQ(text.err, "");
    const ToolRun asJSON = unlabelled.run({"--older-than", "7", "--json"});
    EXPECT_EQ(asJSON.status, 3) << asJSON.err;
    EXPECT_EQ(json::parse(asJSON.out),
              (json{{"reason", "speakers not labelled"}, {"result", "kept"}, {"sessionID", unlabelled.id}}));
    EXPECT_EQ(unlabelled.snapshot(), before);

    // The largest day count there is: no meeting is that old, and the age
    // sum does not overflow on the way.
    const CLICleanup meeting;
    // A plain multiplication by 86'400 would leave the 64-bit range for anything above
    // 106'751'991'167'300 days.
    const ToolRun largest = meeting.run({"--older-than", "9223372036854775807"});
    EXPECT_EQ(largest.status, 3) << largest.err;
    EXPECT_EQ(largest.out, "Kept the audio: younger than 9223372036854775807 days.\n");
    EXPECT_EQ(largest.err, "");
    EXPECT_TRUE(fs::exists(meeting.session / "audio"));
    EXPECT_TRUE(meeting.locksFree());

    // A leading zero is still decimal: ten days, not eight.
    const ToolRun leadingZero = meeting.run({"--older-than", "010", "--dry-run"});
    EXPECT_EQ(leadingZero.status, 3) << leadingZero.err;
    EXPECT_EQ(leadingZero.out, "Kept the audio: younger than 10 days.\n");
    const ToolRun plusSign = meeting.run({"--older-than", "+7", "--dry-run"});
    EXPECT_EQ(plusSign.status, 0) << plusSign.err;
    EXPECT_EQ(plusSign.out, "Would delete the audio (dry run; nothing changed).\n");
}

TEST(SessionCleanAudio, FinishesADeletionCutShortWhateverTheMeetingsAge) {
    // One day old against a limit of 365, so the age rule alone would keep the audio.
    const CLICleanup meeting(true, 1);
    SessionFolders::deleteAudio(meeting.session);
    // The chunk has to appear after the deletion to count as something that deletion left behind.
    SessionFolders::strayChunk(meeting.session);
    // Stops the test here if the leftover is not recognised, since the run would then be judged by
    // age and prove nothing about finishing.
    ASSERT_TRUE(SessionDeletion::audioDeletionUnfinished(meeting.session));

    const ToolRun finished = meeting.run({"--older-than", "365"});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out, "Finished deleting the audio that an earlier deletion left.\n");
    EXPECT_FALSE(fs::exists(meeting.session / "audio"));
    EXPECT_TRUE(meeting.locksFree());
}

// Another heavy job on this computer, a recorder still writing the meeting,
// or a session argument that names nothing: an error, exit 1, no outcome.
TEST(SessionCleanAudio, ABusyComputerARecordingOrNoSessionFailsWithOne) {
    const CLICleanup meeting;
    const auto before = meeting.snapshot();
    // The lock holder needs this folder before any run of the tool could have made it.
    fs::create_directories(meeting.support());
    {
        // The child lives until the closing brace, which frees the lock for the recording case
        // that follows.
        const testsupport::LockHolderProcess child(meeting.jobLock());
        const ToolRun busy = meeting.run({"--older-than", "7", "--json"});
        EXPECT_EQ(busy.status, 1) << busy.err;
        EXPECT_EQ(busy.out, "");
        // --json does not change how an error is reported: plain text on standard error and
        // nothing on standard output.
        EXPECT_EQ(busy.err, "Error: " + std::string(DeepTranscriptionLock::busyMessage) + "\n");
    }
    {
        const auto writer = SessionFolders::childWriter(meeting.session);
        const ToolRun recording = meeting.run({"--older-than", "7"});
        EXPECT_EQ(recording.status, 1) << recording.err;
        EXPECT_EQ(recording.out, "");
        EXPECT_EQ(recording.err, "Error: This meeting is still recording.\n");
    }
    EXPECT_EQ(meeting.snapshot(), before);
    EXPECT_TRUE(meeting.locksFree());

    // Has the form of a session ID, but no meeting in this folder bears it.
    const std::string unknown = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    const ToolRun missing = meeting.runOn(unknown, {"--older-than", "7"});
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_EQ(missing.out, "");
    // The text goes on with a location that differs from run to run, so the start alone is
    // compared.
    EXPECT_TRUE(missing.err.starts_with("Error: There is no session " + unknown + " in ")) << missing.err;
}

}  // namespace SessionCleanAudioTests
}  // namespace auren
