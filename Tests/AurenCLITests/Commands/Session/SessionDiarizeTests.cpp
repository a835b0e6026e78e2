/*
 * Exercises the speaker labelling command along two routes. `requestOf` parses arguments inside
 * the test process and looks at the request they produce, while `DiarizeMeeting` builds a finished
 * session and starts the real tool on it, so that exit status, both output streams and the
 * session's files can be compared. The statuses expected are 64 for refused arguments, 1 for a
 * refused or failed run, 3 for a partial one and 0 for success. Snapshots of the files taken
 * before and after a refusal show that it left the session alone. The last test passes a held
 * lease to a child process and follows who has the lock.
 */
#include "AurenCLI/Commands/Session/SessionDiarize.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Live/Launch/InProcessLauncher.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "ParserTestSupport.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/SessionFolders.hpp"
#include "ToolTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionDiarizeTests {

namespace fs = std::filesystem;
using testsupport::repeatedLines;
using testsupport::runMurmel;
using testsupport::ToolRun;

// Compared with the whole of standard error, so the line end is part of it and no progress text
// may come before it.
const std::string stillRecording = "Error: This meeting is still recording. Stop it before labelling speakers.\n";

// A finished call of two seconds of tone with an English transcript, in a
// sessions folder of its own with a support folder beside it (no speaker
// models anywhere); being recorded by another process when `recording`.
class DiarizeMeeting {
    // Owns the folders that `session` points into, so a path copied out of this object should not
    // be used after it is gone.
    testsupport::SessionFolders folders_;
    // Null for a finished meeting. Declared after `folders_` and therefore destroyed before it, so
    // the holder of the lock goes first and the folders it works in go second.
    std::unique_ptr<testsupport::LockHolderProcess> writer_;

public:
    explicit DiarizeMeeting(bool recording = false) {
        testsupport::MeetingRequest request;
        request.seconds = 2;
        request.transcript = testsupport::helloTranscript(0.2, 1.8);
        const testsupport::BuiltSession built = folders_.finished(request);
        session = built.folder;
        id = built.id;
        // The child is started last, once the session is complete: the folder has to be built
        // before another process can appear to be writing to it.
        if (recording) writer_ = testsupport::SessionFolders::childWriter(session);
    }

    std::map<std::string, std::string> environment() const { return folders_.environment(); }
    ToolRun run(std::vector<std::string> options = {}) const { return runIn(session.string(), std::move(options)); }
    // Takes the text as the user would type it, not an `fs::path`, so that a test can also pass a
    // session ID where `run` passes the full folder.
    ToolRun runIn(const std::string& path, std::vector<std::string> options = {}) const {
        std::vector<std::string> arguments{"session", "diarize", path};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, environment());
    }
    // Every file of the session but the lock files, with its content.
    std::map<std::string, std::string> files() const { return testsupport::sessionFiles(session); }

    fs::path session;
    std::string id;
};

// The notes of the session's speaker snapshot.
std::vector<std::string> notesOf(const fs::path& session) {
    // A session without snapshot diagnostics gives an empty list, just like one whose diagnostics
    // hold no notes; a caller that gets an empty list can't tell the two apart.
    const auto diagnostics = PostProcessingOutcomePrinter::snapshotDiagnostics(session, testsupport::testEnv());
    return diagnostics ? diagnostics->notes() : std::vector<std::string>{};
}

// The request the command builds from these arguments after the path.
SessionDiarizeCommand::Request requestOf(const std::vector<std::string>& options) {
    // The order matters: `configure` registers the options on the app, parsing fills them in,
    // `validate` checks how they combine, and only then is the request read. The path is relative,
    // so the request's session depends on the current directory.
    SessionDiarize command;
    CLI::App app;
    command.configure(app);
    std::vector<std::string> arguments{"Meeting.auren"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    testsupport::parseArguments(app, arguments);
    command.validate();
    return command.request();
}

// The group and the command's help are read from the real tool, so the registration of the command
// is covered as well as its texts.
TEST(SessionDiarize, TheGroupListsItAndItsHelpLeavesTheAppsOptionsOut) {
    const ToolRun group = runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_NE(group.out.find("Label the speakers of a finished session"), std::string::npos) << group.out;
    const ToolRun help = runMurmel({"session", "diarize", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    // The line end after the pair of flags is part of the match: the flags must close their line,
    // with no value name or description following on it.
    for (const std::string shown : {"--speakers", "--others-in-room,--no-others-in-room\n", "--after-recording"}) {
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;
    }
    // Left out of the help but still accepted: other tests here pass these three options and
    // expect them to take effect.
    for (const std::string hidden : {"--lease-fd", "--exclusive-segments", "--voice-data"}) {
        EXPECT_EQ(help.out.find(hidden), std::string::npos) << hidden << "\n" << help.out;
    }
}

TEST(SessionDiarize, RefusesSpeakerCountsAndADescriptorBeforeTheSessionIsRead) {
    struct Case {
        std::vector<std::string> options;
        std::string error;
    };
    // Both orders of mixing an exact count with a bound are covered, and zero as well as a
    // negative number. The descriptor is written with an equals sign, so that `-1` is plainly its
    // value and can't be read as another option.
    const std::vector<Case> cases{
        {{"--speakers", "2", "--max-speakers", "3"}, "Use --speakers, or --min-speakers and --max-speakers, not both."},
        {{"--min-speakers", "2", "--speakers", "2"}, "Use --speakers, or --min-speakers and --max-speakers, not both."},
        {{"--min-speakers", "0"}, "Speaker counts must be at least 1."},
        {{"--speakers", "-1"}, "Speaker counts must be at least 1."},
        {{"--max-speakers", "0"}, "Speaker counts must be at least 1."},
        {{"--min-speakers", "4", "--max-speakers", "3"}, "--min-speakers cannot be more than --max-speakers."},
        {{"--lease-fd=-1"}, "--lease-fd must be a descriptor number."},
    };
    // Still recording: options checked only in the body would be refused
    // for the recording instead.
    const DiarizeMeeting recording(true);
    // Taken while the child already holds its lock, so the comparison at the end sees only what
    // the tool's runs changed.
    const auto files = recording.files();
    for (const auto& c : cases) {
        const ToolRun run = recording.run(c.options);
        EXPECT_EQ(run.status, 64) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
        // Only the start is compared, because a refusal of arguments may print more after its
        // error line. The body's refusal further down is compared whole.
        EXPECT_TRUE(run.err.starts_with("Error: " + c.error + "\n")) << run.err;
    }
    // Equal counts pass the checks and meet the body's refusal.
    const ToolRun equal = recording.run({"--min-speakers", "3", "--max-speakers", "3"});
    // 3 and 3 shows where the limit lies: a minimum equal to the maximum is allowed, 4 and 3 is
    // not. Status 1 in place of 64 tells that the options were accepted and the session itself was
    // the obstacle.
    EXPECT_EQ(equal.status, 1) << equal.err;
    EXPECT_EQ(equal.err, stillRecording);
    // One comparison covers the seven refused option sets and the run with equal counts: none of
    // them added, removed or rewrote a file, lock files aside.
    EXPECT_EQ(recording.files(), files);
}

TEST(SessionDiarize, TheRequestIsWhatTheOptionsAsk) {
    // `requestOf` passes the bare name `Meeting.auren`, which the command is expected to make
    // absolute from the current directory.
    const fs::path folder = fs::current_path() / "Meeting.auren";
    {
        const auto request = requestOf({});
        EXPECT_EQ(request.session, folder);
        EXPECT_EQ(request.options, PostProcessingOptions{});
        EXPECT_FALSE(request.afterRecording);
        EXPECT_EQ(request.leaseDescriptor, std::nullopt);
        EXPECT_EQ(request.writerWait, std::chrono::seconds(30));
    }
    struct Case {
        std::vector<std::string> options;
        // Three states: yes, no, and not said. The empty option list has to give `nullopt`, not
        // false, so that a user's "no" stays different from silence.
        std::optional<bool> othersInRoom;
    };
    // When both flags are given the later one wins: `--others-in-room --no-others-in-room` ends as
    // false and the reverse order as true.
    for (const Case& c : std::vector<Case>{{{"--others-in-room", "--no-others-in-room"}, false},
                                           {{"--no-others-in-room", "--others-in-room"}, true},
                                           {{"--others-in-room"}, true},
                                           {{"--no-others-in-room"}, false},
                                           {{}, std::nullopt}}) {
        EXPECT_EQ(requestOf(c.options).options.othersInRoom, c.othersInRoom) << ::testing::PrintToString(c.options);
    }
    using Settings = std::map<std::string, std::string>;
    // The value travels on as text under the engine's own key. Without the option the map stays
    // empty, so no default is written into it, and an explicit `false` remains distinguishable
    // from nothing.
    EXPECT_EQ(requestOf({"--exclusive-segments", "false"}).options.engineOverrides,
              (Settings{{"exclusiveSegments", "false"}}));
    EXPECT_EQ(requestOf({"--exclusive-segments", "true"}).options.engineOverrides,
              (Settings{{"exclusiveSegments", "true"}}));
    EXPECT_EQ(requestOf({}).options.engineOverrides, Settings{});

    // The hint's fields are minimum, maximum and exact count, in that order. `--max-speakers 5
    // --min-speakers 3` gives 3, 5 and no exact count, whichever option was typed first.
    EXPECT_EQ(requestOf({"--speakers", "2"}).options.speakers, (SpeakerCountHint{std::nullopt, std::nullopt, 2}));
    EXPECT_EQ(requestOf({"--min-speakers", "2"}).options.speakers, (SpeakerCountHint{2, std::nullopt, std::nullopt}));
    EXPECT_EQ(requestOf({"--max-speakers", "5", "--min-speakers", "3"}).options.speakers,
              (SpeakerCountHint{3, 5, std::nullopt}));
    EXPECT_EQ(requestOf({}).options.speakers, std::nullopt);

    const auto everything = requestOf({"--force", "--keep-transcript", "--keep-derived", "--voice-data",
                                       "--after-recording", "--json", "--lease-fd", "3"});
    // Starts from the defaults and sets four fields. Equality then also proves that
    // `--after-recording`, `--json` and `--lease-fd` leave these options untouched; the first and
    // last show up in the request itself.
    PostProcessingOptions expected;
    expected.force = true;
    expected.keepTranscript = true;
    expected.keepDerived = true;
    expected.forceVoiceData = true;
    EXPECT_EQ(everything.options, expected);
    EXPECT_TRUE(everything.afterRecording);
    EXPECT_EQ(everything.leaseDescriptor, 3);

    // A folder path as written, never looked up as a session ID.
    SessionDiarize command;
    // Built by hand because `requestOf` always supplies its own path. `a/..` cancels out and the
    // trailing slash is dropped, leaving `b/Meeting.auren` under the current directory.
    CLI::App app;
    command.configure(app);
    testsupport::parseArguments(app, {"a/../b/Meeting.auren/"});
    EXPECT_EQ(command.request().session, fs::current_path() / "b" / "Meeting.auren");
}

// Values refused while the arguments are parsed: a word that is no truth value, a value given to a
// flag that takes none, a descriptor that is no number and a count that is not whole. The meeting
// is finished, so nothing but the option stands in the way.
TEST(SessionDiarize, RefusesValuesItDoesNotKnow) {
    const DiarizeMeeting meeting;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--exclusive-segments", "maybe"}, std::vector<std::string>{"--others-in-room=false"},
          std::vector<std::string>{"--lease-fd", "three"}, std::vector<std::string>{"--speakers", "2.5"}}) {
        const ToolRun run = meeting.run(options);
        EXPECT_EQ(run.status, 64) << ::testing::PrintToString(options) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(SessionDiarize, WithoutSpeakerModelsEachTrackIsLabelledAsOneSpeakerAndThoseLabelsAreKept) {
    testsupport::SessionFolders folders;
    // Four seconds leave room for two segments that don't overlap: the greeting from 0.2 to 1.8
    // and the far side's "good morning" from 2.2 to 3.6. Two tracks with one segment each give the
    // two speakers in two turns expected below.
    testsupport::MeetingRequest request;
    request.seconds = 4;
    request.transcript = testsupport::helloTranscript(0.2, 1.8);
    TranscriptSegment farSide{"s1", 2.2, 3.6, "good morning"};
    farSide.track = "system";
    request.transcript->segments.push_back(farSide);
    const fs::path session = folders.finished(request).folder;
    // The order is part of the test: the run without options creates the labels, and the second
    // finds them. Asking for two speakers does not make the second run replace them, as there are
    // no models to do better with.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--keep-transcript", "--speakers", "2"}}) {
        std::vector<std::string> arguments{"session", "diarize", session.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ToolRun run = runMurmel(arguments, folders.environment());
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(options) << run.err;
        const bool first = options.empty();
        EXPECT_TRUE(run.out.starts_with(first ? "Labelled 2 speakers in 2 turns (run "
                                              : "Kept the earlier speaker labels: speaker models are not installed."))
            << run.out;
    }
    // The speakers of the call by track: the user and the far side, whom the
    // speakers commands can name.
    const ToolRun listed = runMurmel({"speakers", "list", session.string()}, folders.environment());
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Me"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("System audio"), std::string::npos) << listed.out;
    // Rename, split and assign run one after another on the same session, so each edit works on
    // what the one before it saved. That they succeed shows the labels made without models are
    // complete enough to be edited.
    const ToolRun renamed =
        runMurmel({"speakers", "rename", session.string(), "system:track", "Alice"}, folders.environment());
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    const ToolRun split =
        runMurmel({"speakers", "split", session.string(), "T2", "--at-word", "2"}, folders.environment());
    EXPECT_EQ(split.status, 0) << split.err;
    const ToolRun assigned =
        runMurmel({"speakers", "assign", session.string(), "T1", "--to", "new:Bob"}, folders.environment());
    EXPECT_EQ(assigned.status, 0) << assigned.err;
}

TEST(SessionDiarize, ASessionIDNamesTheFolderInTheSessionsFolder) {
    // The ID is passed in lower case to show that the lookup ignores case. The exports path in the
    // output proves that the right folder was found.
    const DiarizeMeeting meeting;
    // After a recording it runs without speaker models.
    const ToolRun run = meeting.runIn(Unicode::lowercased(meeting.id), {"--after-recording"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Labelled ")) << run.out;
    EXPECT_NE(run.out.find(SessionPaths::exports(meeting.session).string()), std::string::npos) << run.out;

    // A new UUID has the form of an ID but belongs to no session, so it reaches the lookup and
    // fails there. The message names the folder searched, which the tool got through
    // `AUREN_DATA_DIR`.
    const std::string elsewhere = newUUIDString();
    const ToolRun missing = meeting.runIn(elsewhere, {"--after-recording"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: There is no session " + elsewhere + " in " +
                               meeting.environment().at("AUREN_DATA_DIR") +
                               ". Give the path to its .auren folder instead.\n");
}

TEST(SessionDiarize, ADescriptorThatIsNotTheLeaseIsRefused) {
    // Descriptor 0 is standard input: a valid number, so it passes the option check that refuses
    // -1 with 64, and fails with 1 when it is compared with the session's lease. The error is
    // plain text even with `--json`.
    const DiarizeMeeting meeting;
    const auto files = meeting.files();
    const ToolRun run = meeting.run({"--after-recording", "--json", "--lease-fd", "0"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: The inherited lock is not this session's processing lease.\n");
    EXPECT_EQ(meeting.files(), files);
}

TEST(SessionDiarize, ARunNotDoneAfterARecordingPrintsTheRecordAndItsMessageThenTheNotesWhenPartlyDone) {
    struct Case {
        std::string name;
        // Damages a freshly built session before the tool first sees it. Every case gets its own
        // meeting, so the damage of one can't reach the next.
        std::function<void(const fs::path& session)> spoil;
        int status;
        PostProcessingState state;
        bool notes;
    };
    const std::vector<Case> cases{
        // Damaged settings make the run partial and give the snapshot a note.
        {"damaged settings",
         [](const fs::path& session) { testsupport::writeFile(session / "meeting.json", "{"); }, 3,
         PostProcessingState::partial, true},
        // A file where the exports folder belongs: the run fails.
        {"exports a file",
         [](const fs::path& session) {
             fs::remove_all(session / "exports");
             testsupport::writeFile(session / "exports", "not a folder");
         },
         1, PostProcessingState::failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiarizeMeeting meeting;
        c.spoil(meeting.session);
        const ToolRun json = meeting.run({"--after-recording", "--json"});
        ASSERT_EQ(json.status, c.status) << json.err << json.out;
        // Decoding the whole of standard output also checks that nothing else was printed there;
        // messages and notes belong to standard error.
        const auto record = AurenJSON::decode<PostProcessingRecord>(json.out);
        EXPECT_EQ(record.state, c.state);
        ASSERT_TRUE(record.message) << json.out;
        const auto notes = notesOf(meeting.session);
        EXPECT_EQ(notes.empty(), !c.notes);
        // The expected end of standard error: the record's message, then one line for each note if
        // the run was partial. Progress lines may come before it, hence `ends_with`.
        std::string tail = *record.message + "\n";
        if (c.notes) {
            for (const auto& note : notes) tail += note + "\n";
        }
        EXPECT_TRUE(json.err.ends_with(tail)) << json.err;
        EXPECT_FALSE(json.err.starts_with("Error:")) << json.err;
        // Guards against a text being printed twice, for instance once as the message and again as
        // a note.
        EXPECT_EQ(repeatedLines(json.err), std::vector<std::string>{}) << json.err;

        const ToolRun text = meeting.run({"--after-recording"});
        ASSERT_EQ(text.status, c.status) << text.err;
        EXPECT_EQ(text.out, "");
        // Without `--json` the record isn't printed, so it is read from the session. It has to be
        // read again, as the second run writes a record of its own. The notes are still those of
        // the first run: the same damage must produce the same notes.
        const auto again = AurenJSON::decode<PostProcessingRecord>(
            testsupport::readFile(SessionPaths::postprocess(meeting.session)));
        tail = SessionDiarizeCommand::summary(again, meeting.session, testsupport::testEnv()) + "\n";
        if (c.notes) {
            for (const auto& note : notes) tail += note + "\n";
        }
        EXPECT_TRUE(text.err.ends_with(tail)) << text.err;
        EXPECT_EQ(repeatedLines(text.err), std::vector<std::string>{}) << text.err;
    }
}

// The descriptors of this process open on `file`.
std::vector<int> descriptorsOn(const fs::path& file) {
    // Uses Linux's `/proc/self/fd`, where each entry is a link to what the descriptor has open.
    // `canonical` resolves symbolic links so that the paths can be compared, and it throws if the
    // file doesn't exist. An entry whose link can't be read is skipped.
    std::vector<int> found;
    const fs::path target = fs::canonical(file);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path opened = fs::read_symlink(entry.path(), error);
        if (!error && opened == target) found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

TEST(SessionDiarize, TheInProcessLauncherHandsItTheLeaseAndReadsItsRecord) {
    const DiarizeMeeting meeting;
    // The child inherits this process's environment.
    std::vector<std::unique_ptr<testsupport::EnvironmentScope>> environment;
    for (const auto& [name, value] : meeting.environment()) {
        environment.push_back(std::make_unique<testsupport::EnvironmentScope>(name, value));
    }
    const fs::path lockFile = meeting.session / ".processing.lock";
    auto lease = SessionArchive::acquireProcessingLease(meeting.session, std::chrono::seconds(1),
                                                        testsupport::testEnv());
    // Makes sure the search does find the lease's descriptor while it is held; otherwise the empty
    // result expected at the end would prove nothing.
    ASSERT_FALSE(descriptorsOn(lockFile).empty());

    const auto hook = InProcessLauncher::childPostProcessHook(testsupport::murmelPath(), std::nullopt,
                                                              SystemEnv::host());
    // Returns once the child's record is there. The differing process ID below shows that the work
    // was done by a child and not in this process.
    const PostProcessingRecord record = hook(meeting.session, lease, {}, {});
    EXPECT_EQ(record.state, PostProcessingState::succeeded) << record.message.value_or("");
    EXPECT_EQ(record.sessionID, meeting.id);
    EXPECT_NE(record.pid, ::getpid());
    EXPECT_TRUE(lease->isReleased());
    // A lock taken with `flock` lasts while a copy of its descriptor stays open, so this process
    // must have none left. The `flock` tool below would exit with 75 if the file were still
    // locked.
    EXPECT_EQ(descriptorsOn(lockFile), std::vector<int>{});
    // The child has ended: another process takes the lease at once.
    EXPECT_EQ(testsupport::ChildProcess::run("/usr/bin/flock",
                                             {"--nonblock", "--conflict-exit-code", "75", lockFile.string(), "/bin/true"}),
              0);
}

}  // namespace SessionDiarizeTests
}  // namespace auren
