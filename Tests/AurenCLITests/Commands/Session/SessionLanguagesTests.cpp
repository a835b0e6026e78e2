/*
 * Runs `session languages` on small sessions and checks which requests are refused, what a run
 * prints and which files stay the same. LanguagesMeeting builds the session, and its run methods
 * start the command in the environment of that session's folders. A faulty language list ends with
 * status 64, a session that cannot be processed with 1, and a run that makes no transcript also
 * with 1 but with its record printed. Refusals are checked by comparing the session's files before
 * and after.
 */
#include "AurenCLI/Commands/Session/SessionLanguages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionLanguagesTests {

namespace fs = std::filesystem;
using testsupport::repeatedLines;
using testsupport::runMurmel;
using testsupport::TemporaryFolder;
using testsupport::ToolRun;

// A meeting of two seconds of tone on both tracks with an English transcript
// (neither unless `heard`), in a sessions folder of its own with a support
// folder beside it; finished unless `recording` (then this process holds its
// writer lock).
class LanguagesMeeting {
    // Declared before archive_, so it is destroyed after it: the archive is let go while its
    // folders still exist.
    testsupport::SessionFolders folders_;
    // Set only while the meeting counts as recording; null once it is finished.
    std::shared_ptr<SessionArchive> archive_;

public:
    explicit LanguagesMeeting(bool recording = false, bool heard = true) {
        testsupport::MeetingRequest request;
        // Without this the request keeps its defaults, and the session has no audio and no
        // transcript.
        if (heard) {
            request.seconds = 2;
            // The speech runs from 0.2 to 1.8 seconds, inside the two seconds of tone.
            request.transcript = testsupport::helloTranscript(0.2, 1.8);
        }
        archive_ = folders_.recording(request);
        // Both values are taken now because archive_ may be reset just below, and the tests need
        // them afterwards.
        session = archive_->directory();
        id = archive_->id();
        if (!recording) {
            // Finishing has to come first, as it needs the archive. The reset then gives up this
            // process's hold on the session, without which the command would meet an active
            // writer.
            archive_->finish("complete", false);
            archive_.reset();
        }
    }

    fs::path sessions() const { return folders_.sessions(); }
    std::map<std::string, std::string> environment() const { return folders_.environment(); }
    ToolRun run(const std::string& languages, std::vector<std::string> options = {}) const {
        return runIn(session.string(), languages, std::move(options));
    }
    // Takes any path or session ID, so a test can name something other than the built folder.
    // Extra options go after the language list.
    ToolRun runIn(const std::string& path, const std::string& languages, std::vector<std::string> options = {}) const {
        std::vector<std::string> arguments{"session", "languages", path, "--languages", languages};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, environment());
    }
    // Every file of the session but the lock files, with its content.
    std::map<std::string, std::string> files() const { return testsupport::sessionFiles(session); }

    fs::path session;
    std::string id;
};

TEST(SessionLanguages, RefusesAFaultyListBeforeTheSessionIsTouched) {
    struct Case {
        std::vector<std::string> options;
        std::string error;
    };
    // An empty list and one of blanks and commas alike name no language. en-US and en-CA differ
    // only by region and count as one language, while an exact repeat has its own message. Four
    // distinct languages exceed the limit of 3, and the last case leaves the option out
    // altogether.
    const std::vector<Case> cases{
        {{"--languages", ""}, "Name at least one language, like fr-CA."},
        {{"--languages", " , ,"}, "Name at least one language, like fr-CA."},
        {{"--languages", "en-US,en-CA"}, "en-US and en-CA are the same language; list one of them."},
        {{"--languages", "fr-CA,fr-CA"}, "fr-CA is listed twice."},
        {{"--languages", "fr-CA,en-CA,de-DE,es-ES"}, "A meeting can have at most 3 languages."},
        {{}, "--languages is required"},
    };
    // Still recording: a list checked only in the body would be refused for
    // the recording instead.
    const LanguagesMeeting recording(true);
    const auto files = recording.files();
    for (const auto& c : cases) {
        // Built by hand because runIn adds --languages itself, which the last case must not have.
        std::vector<std::string> arguments{"session", "languages", recording.session.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = runMurmel(arguments, recording.environment());
        EXPECT_EQ(run.status, 64) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
        // The newline in the comparison means the message must end there; other text may follow on
        // later lines.
        EXPECT_TRUE(run.err.starts_with("Error: " + c.error + "\n")) << run.err;
    }
    // Checked once after all the cases, so a change made by any of them shows.
    EXPECT_EQ(recording.files(), files);
}

TEST(SessionLanguages, RefusesAMeetingItCannotProcessAndChangesNothing) {
    {
        const LanguagesMeeting busy;
        const auto files = busy.files();
        // Stands in for a second process at work on the session. The lock file it brings does not
        // disturb the comparison below, since files() leaves lock files out.
        const testsupport::LockHolderProcess holder(busy.session / ".processing.lock");
        const ToolRun run = busy.run("en-US", {"--json"});
        EXPECT_EQ(run.status, 1);
        // Even with --json a refusal prints no record.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Error: Another Murmel process is processing this session.\n");
        EXPECT_EQ(busy.files(), files);
    }
    {
        const LanguagesMeeting meeting;
        // Has the right ending and lies in the sessions folder, but contains nothing that makes it
        // a session. The error gives only the last part of its path.
        const fs::path notASession = meeting.sessions() / "Notes.auren";
        fs::create_directories(notASession);
        const ToolRun run = meeting.runIn(notASession.string(), "en-US");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Error: Notes.auren is not a Murmel session folder.\n");
        // Stricter than comparing files(): even a lock file left in the folder would fail this.
        EXPECT_TRUE(fs::is_empty(notASession));
    }
    {
        // A recorder that died: its audio is to be recovered, not heard as silence.
        const testsupport::SessionFolders folders;
        const testsupport::BuiltSession killed = folders.interrupted({.seconds = 2});
        // Leaves audio on disk that the session does not index, which a transcription started now
        // would miss.
        testsupport::SessionFolders::strayChunk(killed.folder);
        const auto files = testsupport::sessionFiles(killed.folder);
        // Named by path and then by ID; both must be refused, and the advice gives the ID in
        // either case.
        for (const std::string& named : {killed.folder.string(), killed.id}) {
            const ToolRun run =
                runMurmel({"session", "languages", named, "--languages", "en-US"}, folders.environment());
            EXPECT_EQ(run.status, 1) << named;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "Error: This session was not finished properly; run murmel session recover " +
                                   killed.id + " first, so all of its saved audio is transcribed.\n");
        }
        EXPECT_EQ(testsupport::sessionFiles(killed.folder), files);
    }
}

// The first run prints one summary line, the second the record as JSON. Asking for the same
// language again must leave the transcript and the speakers as they were.
TEST(SessionLanguages, ADoneRunPrintsItsSummaryAndASecondRunChangesNothing) {
    const LanguagesMeeting meeting;
    // Looked up by its ID in the sessions folder.
    const ToolRun first = meeting.runIn(meeting.id, "en-US");
    ASSERT_EQ(first.status, 0) << first.err;
    const auto lines = testsupport::linesOf(first.out);
    // Must stop the test on failure, as lines[0] is used from here to the end.
    ASSERT_EQ(lines.size(), 1U) << first.out;
    EXPECT_EQ(lines[0].find("Transcribed in English"), std::string::npos) << lines[0];
    // The summary belongs on standard output alone; it must not be repeated on standard error.
    EXPECT_EQ(first.err.find(lines[0]), std::string::npos) << first.err;
    EXPECT_EQ(repeatedLines(first.err), std::vector<std::string>{}) << first.err;
    // Taken after the first run, which may itself write to the session. The test is about what the
    // second one changes.
    const auto files = meeting.files();

    const ToolRun second = meeting.run("en-US", {"--json"});
    ASSERT_EQ(second.status, 0) << second.err;
    // Decodes all of standard output, so with --json nothing but the record may be printed there.
    const auto record = AurenJSON::decode<PostProcessingRecord>(second.out);
    EXPECT_EQ(record.state, PostProcessingState::succeeded);
    EXPECT_EQ(second.err.find(lines[0]), std::string::npos) << second.err;
    const auto after = meeting.files();
    // Just these two files are held to the same bytes; the rest of the session is not compared.
    for (const std::string file : {"transcripts/current.json", "speakers/head.json"}) {
        // Both at() calls below throw for a missing key, so the first map is checked before they
        // run.
        ASSERT_TRUE(files.contains(file)) << file;
        EXPECT_EQ(after.at(file), files.at(file)) << file;
    }
}

// Calls the function directly instead of running the command. An existing folder that is no
// session and a path that does not exist both give an empty list, and neither may throw.
TEST(SessionLanguages, SpeakerNotesOfAFolderThatCannotBeLoadedAreNone) {
    const TemporaryFolder folder;
    EXPECT_EQ(SessionLanguages::speakerNotes(folder.path(), testsupport::testEnv()), std::vector<std::string>{});
    EXPECT_EQ(SessionLanguages::speakerNotes(folder / "missing.auren", testsupport::testEnv()), std::vector<std::string>{});
}

TEST(SessionLanguages, AFailedRunPrintsTheRecordAndTheSummaryAndEndsWithStatus1) {
    // Nothing saved to transcribe: no transcript can be made.
    const LanguagesMeeting meeting(false, false);
    const ToolRun run = meeting.run("en-US", {"--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    // A failed run still prints its record on standard output, so a caller reading JSON learns the
    // state as well as seeing status 1.
    const auto record = AurenJSON::decode<PostProcessingRecord>(run.out);
    EXPECT_EQ(record.state, PostProcessingState::failed);
    const auto lines = testsupport::linesOf(run.err);
    ASSERT_FALSE(lines.empty());
    // Only the last line is fixed, so progress may come before it. It has no "Error:" prefix,
    // unlike the refusals above, because here the run took place and its failure was recorded.
    EXPECT_TRUE(lines.back().starts_with("No transcript was made.")) << run.err;
    EXPECT_FALSE(lines.back().starts_with("Error:")) << run.err;
}

}  // namespace SessionLanguagesTests
}  // namespace auren
