// An audio file of two of flite's voices taking turns, four seconds of
// silence between them, imported by the tool with no speaker models and
// transcribed by Whisper on the converted tiny model (label models): the
// file's track is one speaker, and its pauses start new turns and new
// paragraphs of the exports.

#include <gtest/gtest.h>

#include <sched.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenWAV.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"
#include "Support/TwoVoiceMeeting.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ImportedTwoVoicesTests {

using namespace testsupport;
namespace fs = std::filesystem;

std::size_t paragraphsOf(const std::string& markdown, const std::string& speaker) {
    const std::string heading = "**" + speaker + "**";
    std::size_t count = 0;
    for (auto at = markdown.find(heading); at != std::string::npos; at = markdown.find(heading, at + heading.size())) {
        ++count;
    }
    return count;
}

TEST(ImportedTwoVoices, AnImportedFileIsOneSpeakerWhosePausesStartItsTurnsOnWhisper) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    useTwoCores();
    RecordingScratch scratch;
    constexpr std::size_t sentences = 3;
    const TwoVoiceMeeting meeting(scratch.path(), sentences, 4.0);
    const fs::path file = scratch / "two-voices.wav";
    writeSpokenWAV(file, meeting.samples);

    // The user's Whisper model: with it installed, live speech (an import
    // too) of en-CA runs on Whisper.
    const fs::path own = scratch / "ggml-tiny.bin";
    fs::copy_file(converted.path, own);
    auto environment = scratchEnvironment(scratch.path());
    environment["AUREN_WHISPER_MODEL_FILE"] = own.string();
    const ToolRun setup = runMurmel({"setup", "--whisper"}, environment);
    ASSERT_EQ(setup.status, 0) << setup.err;

    const fs::path sessions = scratch / "meetings";
    const ToolRun imported = runMurmel(
        {"session", "import", file.string(), "--locale", "en-CA", "--directory", sessions.string()}, environment);
    ASSERT_EQ(imported.status, 0) << imported.err << imported.out;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(sessions)) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = folders.front();
    const auto record = AurenJSON::decode<PostProcessingRecord>(readFile(SessionPaths::postprocess(folder)));
    ASSERT_TRUE(record.runID && record.transcriptID) << imported.err;
    const Transcript transcript =
        AurenJSON::decode<Transcript>(readFile(SessionPaths::transcript(*record.transcriptID, folder)));

    const DiarizationRun labels = SessionSpeakerStore::readRun(*record.runID, folder, testsupport::testEnv());
    std::string described;
    for (const SpeakerTurn& turn : labels.turns) {
        described += turn.id + " " + std::to_string(turn.start) + "-" + std::to_string(turn.end) + "\n";
    }
    for (const TranscriptSegment& segment : transcript.segments) {
        described += std::to_string(segment.start) + "-" + std::to_string(segment.end) + " " + segment.text + "\n";
    }
    ASSERT_EQ(labels.speakers.size(), 1u) << described;
    EXPECT_EQ(labels.speakers[0].displayName, "Microphone");
    // Whisper's times of a pause are its own; every pause it leaves longer
    // than the turn pause parts two turns, and two paragraphs.
    EXPECT_GE(labels.turns.size(), 2u) << described;
    EXPECT_LE(labels.turns.size(), sentences) << described;
    const std::string markdown = readFile(folder / "exports" / "transcript.md");
    EXPECT_EQ(paragraphsOf(markdown, "Microphone"), labels.turns.size()) << markdown << described;
}

}  // namespace ImportedTwoVoicesTests
}  // namespace auren
