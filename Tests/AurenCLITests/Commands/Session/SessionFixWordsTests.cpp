#include "AurenCLI/Commands/Session/SessionFixWords.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionWordFixesCommand.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionFixWordsTests {

namespace fs = std::filesystem;
using testsupport::runMurmel;
using testsupport::ToolRun;

// Transcript R1 (en-US): "teh cat sat" on the microphone, a word every 0.3 s.
Transcript misheardTranscript() {
    Transcript transcript = testsupport::helloTranscript(0.2, 1.1);
    TranscriptSegment& segment = transcript.segments.at(0);
    segment.text = "teh cat sat";
    segment.words = {TimedWord{"teh", 0.2, 0.5, 0, 3, 0.9}, TimedWord{"cat", 0.5, 0.8, 4, 3, 0.9},
                     TimedWord{"sat", 0.8, 1.1, 8, 3, 0.9}};
    return transcript;
}

// A finished call of two seconds whose microphone heard "teh cat sat", in a
// sessions folder of its own whose support folder's corrections say
// "teh → the"; no speaker models. Being recorded by another process when
// `recording`.
class FixWordsMeeting {
    testsupport::SessionFolders folders_;
    std::unique_ptr<testsupport::LockHolderProcess> writer_;

public:
    explicit FixWordsMeeting(bool recording = false) {
        testsupport::MeetingRequest request;
        request.seconds = 2;
        request.transcript = misheardTranscript();
        const testsupport::BuiltSession built = folders_.finished(request);
        session = built.folder;
        id = built.id;
        CorrectionsFile::save(CorrectionList(std::vector<Correction>{{"teh", "the"}}),
                              folders_.support() / "corrections.json", testsupport::testEnv());
        if (recording) writer_ = testsupport::SessionFolders::childWriter(session);
    }

    ToolRun run(std::vector<std::string> options = {}) const { return runIn(session.string(), std::move(options)); }
    ToolRun runIn(const std::string& path, std::vector<std::string> options = {}) const {
        std::vector<std::string> arguments{"session", "fix-words", path};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, folders_.environment());
    }
    std::string currentText() const { return SessionFiles::currentTranscript(session, testsupport::testEnv()).value().segments.at(0).text; }
    // Every file of the session but the lock files, with its content.
    std::map<std::string, std::string> files() const { return testsupport::sessionFiles(session); }

    fs::path session;
    std::string id;
};

TEST(SessionFixWords, TheGroupListsIt) {
    const ToolRun group = runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_NE(group.out.find("Fix a finished session's misheard words"), std::string::npos) << group.out;
}

TEST(SessionFixWords, FixesTheWordsOnceAndFindsThemFixedTheSecondTime) {
    const FixWordsMeeting meeting;
    // Looked up by its ID in the sessions folder.
    const ToolRun first = meeting.runIn(meeting.id);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto lines = testsupport::linesOf(first.out);
    ASSERT_EQ(lines.size(), 1U) << first.out;
    EXPECT_TRUE(lines[0].ends_with(" Fixed 1 misheard word: 1 by corrections.")) << lines[0];
    EXPECT_NE(first.err.find("Fixing misheard words\u2026\n"), std::string::npos) << first.err;
    EXPECT_EQ(meeting.currentText(), "the cat sat");

    const ToolRun second = meeting.run();
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(second.out.ends_with(" The words were already fixed (1 misheard word: 1 by corrections).\n"))
        << second.out;
    EXPECT_EQ(meeting.currentText(), "the cat sat");
}

TEST(SessionFixWords, RefusesAMeetingBeingRecordedAndChangesNothing) {
    const FixWordsMeeting recording(true);
    const auto files = recording.files();
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        const ToolRun run = recording.run(options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Error: This meeting is still recording. Stop it before labelling speakers.\n");
    }
    EXPECT_EQ(recording.files(), files);
}

TEST(SessionFixWords, APartialRunPrintsTheRecordThenTheSummaryAndTheSpeakerNotes) {
    const FixWordsMeeting meeting;
    // Damaged settings make the run partial and give the snapshot a note.
    testsupport::writeFile(meeting.session / "meeting.json", "{");

    const ToolRun json = meeting.run({"--json"});
    ASSERT_EQ(json.status, 3) << json.err;
    const auto record = AurenJSON::decode<PostProcessingRecord>(json.out);
    EXPECT_EQ(record.state, PostProcessingState::partial);
    const auto diagnostics = PostProcessingOutcomePrinter::snapshotDiagnostics(meeting.session, testsupport::testEnv());
    ASSERT_TRUE(diagnostics);
    const auto notes = diagnostics->notes();
    ASSERT_FALSE(notes.empty());
    const std::string summary = SessionWordFixesCommand::summary(record, meeting.session, testsupport::testEnv());
    std::string tail = summary + "\n";
    for (const auto& note : notes) tail += note + "\n";
    EXPECT_TRUE(json.err.ends_with(tail)) << json.err;

    const ToolRun text = meeting.run();
    EXPECT_EQ(text.status, 3) << text.err;
    EXPECT_EQ(text.out, "");
    EXPECT_TRUE(text.err.ends_with(notes.back() + "\n")) << text.err;
}

}  // namespace SessionFixWordsTests
}  // namespace auren
