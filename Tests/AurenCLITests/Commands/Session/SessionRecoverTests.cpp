/*
 * Runs `murmel session recover` as a process on sessions built for the test, then checks the exit
 * status, standard output, standard error and what became of the session folder. Folder snapshots
 * taken before a run are compared with ones taken after it, which is how the tests show that a
 * refused or repeated run wrote nothing. The last two tests start no process: they call
 * SessionRecover directly with hand-made steps and outcomes, to pin the retry note and the keys of
 * the JSON document. The state a case starts from comes from the builder it uses: finished,
 * interrupted or damaged.
 */
#include "AurenCLI/Commands/Session/SessionRecover.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionRecoverTests {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::runMurmel;
using testsupport::ToolRun;

// The folder as a change of it would show, but the empty lock file a
// processing lease leaves.
std::map<std::string, std::string> contents(const fs::path& folder) {
    return testsupport::folderSnapshot(folder, {".processing.lock"});
}

// Gathers the key names alone, so a test can compare the whole set at once: a key too many fails
// as surely as one that is missing, whatever the values are.
std::set<std::string> keysOf(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

// Ties the session folders to the environment the tool runs in, so that a bare session ID given to
// recover is looked up among the sessions built here. A test that needs a fresh start makes a new
// one; runs on the same object see what earlier runs left.
struct Sessions {
    testsupport::SessionFolders folders;

    ToolRun recover(std::vector<std::string> arguments) const {
        // The vector is taken by value, so the subcommand words can be put in front without
        // changing the caller's list: {id, "--json"} becomes session recover id --json.
        arguments.insert(arguments.begin(), {"session", "recover"});
        return runMurmel(arguments, folders.environment());
    }
};

// A microphone meeting with `seconds` of audio that the recorder left
// without finishing it, and no phrase saved: none of its audio is covered.
testsupport::MeetingRequest uncovered(double seconds) {
    // The request holds no transcript unless the caller adds one. Tests that expect audio to be
    // replayed rely on that, as saved phrases would count as covering part of it.
    testsupport::MeetingRequest request;
    request.source = AudioSource::microphone;
    request.seconds = seconds;
    return request;
}

TEST(SessionRecover, AMeetingThatWasNotInterruptedKeepsItsTranscriptAndASecondRunChangesNothing) {
    const Sessions sessions;
    testsupport::MeetingRequest request = uncovered(2);
    // The saved transcript is what sets this meeting apart from the bare request: with it and a
    // finished recording, recover finds nothing to rebuild.
    request.transcript = testsupport::helloTranscript(0, 1);
    const testsupport::BuiltSession built = sessions.folders.finished(request);

    const ToolRun first = sessions.recover({built.id});
    EXPECT_EQ(first.status, 0) << first.err;
    const std::string nothing = "Nothing to rebuild: the meeting is complete. Use --force to rebuild its transcript "
                                "anyway.";
    EXPECT_NE(first.out.find(nothing), std::string::npos) << first.out;
    // One line of output means that the notice stands alone, with no summary of a recovery after
    // it.
    EXPECT_EQ(linesOf(first.out).size(), 1U) << first.out;

    // The snapshot is taken after the first run, not before it, so the test promises only that a
    // second run changes nothing. What the first run may have written to the folder is left open.
    const auto before = contents(built.folder);
    // The second run names the session by its folder path where the first used its ID, so both
    // ways of naming it must reach the same answer.
    const ToolRun second = sessions.recover({built.folder.string()});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find(nothing), std::string::npos) << second.out;
    EXPECT_EQ(contents(built.folder), before) << "running recover again changes nothing";
    EXPECT_EQ(SessionArchive::readManifest(built.folder, testsupport::testEnv()).status, "complete");
}

TEST(SessionRecover, AManifestThatDoesNotReadEndsTheRunWithItsErrorAndNoDocument) {
    const Sessions sessions;
    const testsupport::BuiltSession built = sessions.folders.damaged(uncovered(2));
    const auto before = contents(built.folder);
    const ToolRun run = sessions.recover({built.folder.string(), "--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    // The line feed at the start of the expected text matters: the error has to begin a line of
    // its own after earlier output, and it has to be the last thing printed.
    EXPECT_TRUE(run.err.ends_with("\nError: Cannot recover an archive without a valid manifest.\n")) << run.err;
    // Even with --json a failed run prints no document, so a reader of standard output must check
    // the exit status before parsing.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contents(built.folder), before);
}

TEST(SessionRecover, WithoutPostProcessingOrTranscriptionOnlyTheRebuildRuns) {
    struct Case {
        std::vector<std::string> options;
        bool postProcessing;
        bool replayed;
    };
    // The two options are switched off one after the other. With four seconds of uncovered audio,
    // the first two cases must replay some of it, and the third must replay none while still
    // reporting a rebuild.
    const std::vector<Case> cases{
        {{}, true, true},
        {{"--no-postprocess"}, false, true},
        {{"--no-transcribe", "--no-postprocess"}, false, false},
    };
    for (const auto& c : cases) {
        // A new session for each case is needed because a successful recovery changes the folder;
        // a second case on the same one would no longer start from an interrupted meeting.
        const Sessions sessions;
        const testsupport::BuiltSession built = sessions.folders.interrupted(uncovered(4));
        const auto exportsBefore = contents(SessionPaths::exports(built.folder));
        std::vector<std::string> arguments{built.id, "--json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = sessions.recover(arguments);
        const std::string name = testing::PrintToString(c.options);
        // ASSERT rather than EXPECT, since the output of a failed run may be empty and parsing it
        // would throw. It ends the whole test, not just this case.
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        const auto document = nlohmann::json::parse(run.out);
        EXPECT_EQ(document.contains("postProcessing"), c.postProcessing) << name << ": " << run.out;
        ASSERT_TRUE(document.contains("rebuild")) << run.out;
        // The report maps a track to its seconds, so one track above zero is enough to count as
        // replayed. An empty map and a map of zeros both count as not replayed.
        bool positive = false;
        for (const auto& [track, seconds] : document["rebuild"]["replayedSeconds"].items()) {
            positive = positive || seconds.get<double>() > 0;
        }
        EXPECT_EQ(positive, c.replayed) << name << ": " << run.out;
        // Skipping post-processing has to show on disk as well as in the document: the exports
        // stay byte for byte the same and no postprocess.json appears.
        if (!c.postProcessing) {
            EXPECT_EQ(contents(SessionPaths::exports(built.folder)), exportsBefore) << name;
            EXPECT_FALSE(fs::exists(built.folder / "postprocess.json")) << name;
        }
    }
}

TEST(SessionRecover, WarningsGoToStandardErrorAndTheDocumentAloneToStandardOutput) {
    const Sessions sessions;
    const testsupport::BuiltSession built = sessions.folders.interrupted(uncovered(2));
    // Two bad lines are added to the journal, so the run has something to warn about and the
    // document has an exact count to report. They must not make the recovery fail.
    testsupport::SessionFolders::appendUnreadableJournalLines(built.folder, 2);
    const ToolRun run = sessions.recover({built.id, "--json", "--no-transcribe", "--no-postprocess"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto document = nlohmann::json::parse(run.out);  // the whole output, one document
    EXPECT_EQ(document["sessionID"], built.id);
    EXPECT_EQ(document["unreadableEventLines"], 2);
    const std::vector<std::string> warnings = document["warnings"];
    // Without this check an empty list of warnings would equal the empty tail of standard error
    // below, and the comparison would prove nothing.
    ASSERT_FALSE(warnings.empty()) << run.out;
    const auto errors = linesOf(run.err);
    // Progress first, then each warning on a line of its own at the end.
    ASSERT_GE(errors.size(), warnings.size());
    // Takes as many lines from the end of standard error as there are warnings. With 2 warnings
    // and 5 lines, the last 2 are compared, in order. The size check before it keeps the iterator
    // from moving past the beginning.
    EXPECT_EQ(std::vector<std::string>(errors.end() - static_cast<std::ptrdiff_t>(warnings.size()), errors.end()),
              warnings)
        << run.err;
    EXPECT_EQ(errors.front(), "Recovering the saved audio\u2026") << run.err;
}

TEST(SessionRecover, ADamagedCurrentVocabularyIsAUsageErrorBeforeTheSessionIsTouched) {
    struct Case {
        std::string file;
        std::string reason;  // the start of the load error
    };
    const std::vector<Case> cases{
        {"corrections.json", "corrections.json is damaged or was not written by Murmel"},
        {"words.json", "words.json is damaged or was not written by Murmel."},
    };
    for (const auto& c : cases) {
        const Sessions sessions;
        const testsupport::BuiltSession built = sessions.folders.interrupted(uncovered(2));
        fs::create_directories(sessions.folders.support());
        // The text breaks off after the colon, so it is not valid JSON. The support folder has to
        // be made first, as the session builder is not relied on to create it.
        testsupport::writeFile(sessions.folders.support() / c.file, "{\"not\": ");
        const auto before = contents(built.folder);
        const ToolRun run = sessions.recover({built.id, "--current-vocabulary", "--no-transcribe"});
        // 64 is the conventional exit status for a usage error, unlike the 1 that a recovery ends
        // with when the manifest cannot be read.
        EXPECT_EQ(run.status, 64) << c.file << ": " << run.err;
        // The progress line is printed once recovery starts, so its absence shows that the
        // vocabulary was loaded first. The unchanged snapshot below confirms it for the folder.
        EXPECT_EQ(run.err.find("Recovering"), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.starts_with("Error: --current-vocabulary: " + c.reason)) << run.err;
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(contents(built.folder), before) << c.file;
    }
    // Without either file today's vocabulary is empty, and the run goes on.
    const Sessions sessions;
    const testsupport::BuiltSession built = sessions.folders.interrupted(uncovered(2));
    const ToolRun run = sessions.recover({built.id, "--current-vocabulary", "--no-transcribe", "--no-postprocess"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(SessionRecover, ATerminatedRunDiesByTheSignalAndLeavesTheLeaseFree) {
    const Sessions sessions;
    // Two minutes of uncovered audio give the run enough work to still be busy when the signal
    // arrives.
    const testsupport::BuiltSession built = sessions.folders.interrupted(uncovered(120));
    testsupport::ToolProcess process(testsupport::murmelPath(), {"session", "recover", built.id},
                                     sessions.folders.environment());
    // Once it holds the lease, its next progress line waits on a full pipe:
    // the signal comes mid-run.
    process.errorUntil("Recovering the saved audio\u2026");
    // The order of these steps matters: waiting for the progress line proves that the run has
    // begun, and filling the pipe then stops it from finishing before the kill. A signal sent
    // earlier could hit the process before it held the lease.
    process.fillError();
    ::kill(process.pid(), SIGTERM);
    const int status = process.finish();
    // The raw wait status tells a death by signal from an ordinary exit. A tool that caught
    // SIGTERM and then exited with a code of its own would fail here, even if it had cleaned up.
    ASSERT_TRUE(WIFSIGNALED(status)) << status << ": " << process.error();
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(process.output(), "") << "ended before its result";
    // Zero seconds of waiting means the lease must be free at once. If the dead run still held it,
    // this call would throw instead of returning a lease.
    EXPECT_NO_THROW(SessionArchive::acquireProcessingLease(built.folder, std::chrono::seconds(0),
                                                           testsupport::testEnv()));
}

// Every field of the outcome set: the twelve keys and the rebuild's five.
TEST(SessionRecover, ARebuildThatFailedNamesTheFinalTranscriptAsTheWayToTranscribeTheSavedAudio) {
    using Step = SessionRecoveryCommand::Step;
    struct Case {
        bool transcribe;
        std::optional<Step> reached;
        bool model;
        std::optional<std::string> note;
    };
    const std::string installed = "Run murmel session deep-transcribe A1 to transcribe the meeting from its saved audio.";
    const std::string missing =
        "Run murmel setup --whisper, then murmel session deep-transcribe A1, to transcribe the meeting from its saved "
        "audio.";
    // A note is due only when three things hold: transcription was asked for, the run got exactly
    // as far as the recovered step, and so the rebuild is what failed. The model check then merely
    // picks between the two wordings.
    const std::vector<Case> cases{
        {true, Step::recovered, true, installed},
        {true, Step::recovered, false, missing},
        {false, Step::recovered, true, std::nullopt},    // --no-transcribe: no audio was to be transcribed
        {true, std::nullopt, true, std::nullopt},        // the archive itself was not recovered
        {true, Step::rebuilt, true, std::nullopt},       // the labelling failed: the transcript is there
        {true, Step::postProcessed, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.transcribe << " " << c.reached.has_value() << " " << c.model);
        // The model check is passed as a function, so the note can ask for it when needed. The
        // lambda refers to c, which outlives the call.
        EXPECT_EQ(SessionRecover::rebuildRetryNote(c.transcribe, c.reached, "A1", [&c] { return c.model; }), c.note);
    }
    // An empty function must not be called, as that would throw; it counts as having no model, so
    // the note includes the setup step.
    EXPECT_EQ(SessionRecover::rebuildRetryNote(true, Step::recovered, "A1", {}), missing) << "no model check";
}

TEST(SessionRecoverResult, TheDocumentsKeys) {
    SessionRecoveryCommand::Outcome outcome;
    SessionManifest manifest;
    manifest.id = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    manifest.status = "recovered";
    manifest.chunks.push_back(testsupport::chunk("c1", "mic", 0, 30));
    // The second chunk runs from 30 to 45.5 seconds and adds 15.5 to the first one's 30, which
    // gives the savedSeconds of 45.5 expected below.
    manifest.chunks.push_back(testsupport::chunk("c2", "mic", 30, 45.5));
    outcome.recovery.manifest = manifest;
    outcome.recovery.unindexedChunks = {"audio/mic/000003.caf"};
    outcome.recovery.unrecoveredChunks = {"audio/mic/000004.caf"};
    outcome.recovery.unreadableEventLines = 2;
    outcome.status = "complete";
    RebuildReport rebuild;
    rebuild.transcriptID = "T2";
    rebuild.journalSegments = 3;
    rebuild.coverageEnd = {{"mic", 12.5}};
    rebuild.replayedSeconds = {{"mic", 33}};
    // This is set so that the test can show it is left out: the expected rebuild object below has
    // five keys, and the recording error is not one of them.
    rebuild.recordingError = "disk full";
    outcome.rebuild = rebuild;
    PostProcessingRecord record;
    record.state = PostProcessingState::succeeded;
    outcome.postProcessing = record;
    outcome.summary = "Recovered 2 chunks (0:00:46).";
    outcome.warnings = {"Unindexed audio: audio/mic/000003.caf"};
    outcome.exitCode = 1;

    const nlohmann::json document = SessionRecover::result(outcome);
    EXPECT_EQ(keysOf(document), (std::set<std::string>{"sessionID", "status", "chunks", "savedSeconds",
                                                       "unindexedChunks", "unrecoveredChunks", "unreadableEventLines",
                                                       "rebuild", "postProcessing", "summary", "warnings",
                                                       "exitCode"}));
    auto shown = document;
    // The post-processing record is taken out before the text comparison and checked on its own
    // afterwards, so the literal need not change when that record gains a field.
    shown.erase("postProcessing");
    EXPECT_EQ(AurenJSON::encode(shown, true), R"({
  "chunks": 2,
  "exitCode": 1,
  "rebuild": {
    "coverageEnd": {
      "mic": 12.5
    },
    "journalSegments": 3,
    "replayedSeconds": {
      "mic": 33.0
    },
    "reused": false,
    "transcriptID": "T2"
  },
  "savedSeconds": 45.5,
  "sessionID": "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9",
  "status": "complete",
  "summary": "Recovered 2 chunks (0:00:46).",
  "unindexedChunks": [
    "audio/mic/000003.caf"
  ],
  "unreadableEventLines": 2,
  "unrecoveredChunks": [
    "audio/mic/000004.caf"
  ],
  "warnings": [
    "Unindexed audio: audio/mic/000003.caf"
  ]
})");
    EXPECT_EQ(document["postProcessing"], nlohmann::json(record));

    // Without the status read at the end, the recovered manifest's.
    outcome.status.reset();
    // The outcome's own status wins while it is set: "complete" above although the manifest says
    // "recovered". Once reset, the manifest's value shows through.
    EXPECT_EQ(SessionRecover::result(outcome)["status"], "recovered");

    // A manifest that could not be read even after the recovery: no ID and no
    // status, no chunks and no seconds.
    outcome.recovery.manifest.reset();
    outcome.recovery.manifestError = "The manifest is damaged.";
    const nlohmann::json unread = SessionRecover::result(outcome);
    EXPECT_FALSE(unread.contains("sessionID"));
    EXPECT_FALSE(unread.contains("status"));
    EXPECT_EQ(unread["chunks"], 0);
    EXPECT_EQ(unread["savedSeconds"], 0);
    // Ten are left of the twelve keys, since only sessionID and status disappear. The chunk count
    // and the seconds stay in the document as zeros.
    EXPECT_EQ(unread.size(), 10U);
}

}  // namespace SessionRecoverTests
}  // namespace auren
