#include "AurenCLI/Commands/Transcribe.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace {

using namespace testsupport;

class TranscribeTest : public ::testing::Test {
protected:
    void SetUp() override { writeSpeech(folder / "speech.wav", testSentence); }

    TemporaryFolder folder;
};

TEST_F(TranscribeTest, PrintsTimestampedLinesOfTheFinalSegments) {
    // No --locale: the user's language picks it (en_US gives en-US).
    const ToolRun run = runMurmel({"transcribe", (folder / "speech.wav").string()},
                                  {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty());
    std::string text;
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d\d:\d\d:\d\d\] \S.*)"))) << line;
        text += line.substr(11) + " ";
    }
    EXPECT_GE(wordOverlap(testSentence, text), 0.7) << text;
}

TEST_F(TranscribeTest, JSONPrintsOneTranscriptAndNothingElse) {
    const ToolRun run = runMurmel({"transcribe", (folder / "speech.wav").string(), "--locale", "en-US", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Transcript transcript = AurenJSON::decode<Transcript>(run.out);  // the whole output is the document
    EXPECT_EQ(transcript.locale, "en-US");
    EXPECT_EQ(transcript.backend, SpeechBackend::speech);
    EXPECT_GE(wordOverlap(testSentence, transcript.text()), 0.7) << transcript.text();
    EXPECT_EQ(run.out.back(), '\n');
}

TEST_F(TranscribeTest, OutputFileIsNewOrTheCommandFails) {
    // -o wins over --json: only the path is printed.
    const ToolRun written = runMurmel(
        {"transcribe", (folder / "speech.wav").string(), "--locale", "en-US", "--json", "-o", (folder / "out.json").string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, (folder / "out.json").string() + "\n");
    const Transcript transcript = AurenJSON::decode<Transcript>(readFile(folder / "out.json"));
    EXPECT_FALSE(transcript.segments.empty());

    writeFile(folder / "old.json", "keep me");
    const ToolRun refused =
        runMurmel({"transcribe", (folder / "speech.wav").string(), "--locale", "en-US", "-o", (folder / "old.json").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: old.json already exists and is never replaced.\n");
    EXPECT_EQ(readFile(folder / "old.json"), "keep me");
}

TEST_F(TranscribeTest, PathsStartingWithATildeAreInTheHomeFolder) {
    const ToolRun run = runMurmel({"transcribe", "~/speech.wav", "--locale", "en-US", "-o", "~/sub/../out.json"},
                                  {{"HOME", folder.path().string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (folder / "out.json").string() + "\n");
    EXPECT_TRUE(entryExists(folder / "out.json"));
}

}  // namespace
}  // namespace auren
