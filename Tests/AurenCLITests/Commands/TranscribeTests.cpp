/*
 * Checks the transcribe command on speech synthesized from a known sentence. Since recognition is
 * not exact, the recognized text is compared by its share of matching words, while paths, error
 * messages and exit statuses are compared exactly. Most tests start the built tool and look at its
 * exit status, standard output and standard error apart; the progress test instead builds the
 * command in this process, so that it can replace the terminal check and the writer. The fixture
 * gives each test a scratch folder with speech.wav in it, and the later suites derive from that
 * fixture.
 */
#include "AurenCLI/Commands/Transcribe.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <mutex>
#include <regex>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "ParserTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace TranscribeTests {

using namespace testsupport;

// GoogleTest makes a new fixture object for each test, so the folder and its speech.wav are fresh
// every time and a file left by one test cannot make another one's output path look taken.
class TranscribeTest : public ::testing::Test {
protected:
    void SetUp() override { writeSpeech(folder / "speech.wav", testSentence); }

    TemporaryFolder folder;
};

// Joins the text of all lines before comparing, because where the recognizer splits the sentence
// into segments is not fixed.
TEST_F(TranscribeTest, PrintsTimestampedLinesOfTheFinalSegments) {
    // No --locale: the user's language picks it (en_US gives en-US).
    const ToolRun run = runMurmel({"transcribe", (folder / "speech.wav").string()},
                                  {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty());
    std::string text;
    for (const auto& line : lines) {
        // At least one character that is not a space must follow the time, so a segment without
        // text would fail here.
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d\d:\d\d:\d\d\] \S.*)"))) << line;
        // The prefix "[00:00:00] " is 11 characters long: two brackets, eight for the time and one
        // space. The added space keeps the last word of one line from running into the first of
        // the next.
        text += line.substr(11) + " ";
    }
    EXPECT_GE(wordOverlap(testSentence, text), 0.7) << text;
}

TEST_F(TranscribeTest, JSONPrintsOneTranscriptAndNothingElse) {
    const ToolRun run = runMurmel({"transcribe", (folder / "speech.wav").string(), "--locale", "en-US", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress into a pipe
    const Transcript transcript = AurenJSON::decode<Transcript>(run.out);  // the whole output is the document
    EXPECT_EQ(transcript.locale, "en-US");
    EXPECT_EQ(transcript.backend, SpeechBackend::speech);
    EXPECT_GE(wordOverlap(testSentence, transcript.text()), 0.7) << transcript.text();
    EXPECT_EQ(run.out.back(), '\n');
}

TEST_F(TranscribeTest, ALocaleWhoseModelIsNotInstalledNamesTheSetupCommandForIt) {
    // An empty folder serves as both the support and the models folder, so models installed on
    // this computer cannot satisfy the request and the outcome is the same everywhere.
    TemporaryFolder support;
    const ToolRun run = runMurmel({"transcribe", (folder / "speech.wav").string(), "--locale", "fr-CA"},
                                  {{"AUREN_SUPPORT_DIR", support.path().string()},
                                   {"AUREN_WHISPER_MODELS_DIR", (support.path() / "Models").string()}});
    // Status 1 marks a request that was understood but could not be carried out. The message
    // repeats the locale as it was typed, so the command it names can be copied.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: Speech assets for fr-CA are missing. Run murmel setup --locale fr-CA first.\n");
}

TEST_F(TranscribeTest, OutputFileIsNewOrTheCommandFails) {
    // -o wins over --json: only the path is printed.
    const ToolRun written = runMurmel(
        {"transcribe", (folder / "speech.wav").string(), "--locale", "en-US", "--json", "-o", (folder / "out.json").string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, (folder / "out.json").string() + "\n");
    EXPECT_EQ(written.err, "");  // no progress into a pipe
    const Transcript transcript = AurenJSON::decode<Transcript>(readFile(folder / "out.json"));
    EXPECT_FALSE(transcript.segments.empty());

    // The second half needs a file that is already there. Its content is read again at the end,
    // since a refusal that had first emptied the file would print the same message.
    writeFile(folder / "old.json", "keep me");
    const ToolRun refused =
        runMurmel({"transcribe", (folder / "speech.wav").string(), "--locale", "en-US", "-o", (folder / "old.json").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: old.json already exists and is never replaced.\n");
    EXPECT_EQ(readFile(folder / "old.json"), "keep me");
}

TEST_F(TranscribeTest, PathsStartingWithATildeAreInTheHomeFolder) {
    // The folder sub is never created, so "~/sub/../out.json" works only if ".." is resolved in
    // the path's text before the file is opened. The path printed is the resolved one, with the
    // tilde replaced by HOME.
    const ToolRun run = runMurmel({"transcribe", "~/speech.wav", "--locale", "en-US", "-o", "~/sub/../out.json"},
                                  {{"HOME", folder.path().string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (folder / "out.json").string() + "\n");
    EXPECT_TRUE(entryExists(folder / "out.json"));
}

// Without live lines, a terminal on standard error is shown how far the
// transcription has come, in tenths, while it works; anything else is shown
// nothing. The file written is the same either way.
TEST_F(TranscribeTest, ShowsItsProgressOnATerminalWhenNoLinesAreShown) {
    // Six repetitions make the work long enough for at least one step to be reported between 0%
    // and 100%.
    writeRepeatedSpeech(folder / "long.wav", testSentence, 6);
    std::vector<Transcript> written;
    // The order matters to the checks after the loop: written[0] comes from the terminal run and
    // written[1] from the pipe run.
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::mutex mutex;
        std::vector<std::string> lines;
        // Starts from the live settings and replaces just the terminal check and the writer, so
        // whatever else progress holds stays as in real use.
        Transcribe::Progress progress = Transcribe::Progress::live();
        progress.errorIsTerminal = [terminal] { return terminal; };
        // The lock allows calls from more than one thread. The checks below read lines without it,
        // which relies on no call arriving after run() has returned.
        progress.write = [&](const std::string& line) {
            const std::lock_guard lock(mutex);
            lines.push_back(line);
        };
        const auto output = folder / (terminal ? "terminal.json" : "pipe.json");
        Transcribe command(SpeechService::live(), progress);
        CLI::App app;
        command.configure(app);
        // The options are configured on the app itself, not on a subcommand, so the arguments
        // begin with the sound file and not with "transcribe".
        parseArguments(app, {(folder / "long.wav").string(), "--locale", "en-US", "-o", output.string()});
        // validate() has to come between parsing and run(), as nothing else calls it here.
        command.validate();
        command.run();
        written.push_back(AurenJSON::decode<Transcript>(readFile(output)));
        if (!terminal) {
            // The message is built only when the expectation fails, and then lines has a first
            // element, so front() is valid.
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_GE(lines.size(), 3u);  // at the start, on the way and at the end
        EXPECT_EQ(lines.front(), "Transcribing: 0%");
        EXPECT_EQ(lines.back(), "Transcribing: 100%");
        // Starting at -1 lets 0% pass as the first rise. From then on each value must be greater
        // than the one before, so a tenth shown twice fails, and with the pattern below at most 11
        // lines can pass.
        int last = -1;
        for (const auto& line : lines) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(Transcribing: (0|[1-9]0|100)%)"))) << line;
            const int percent = std::stoi(match[1].str());
            EXPECT_GT(percent, last) << line;
            last = percent;
        }
    }
    ASSERT_EQ(written.size(), 2u);
    EXPECT_FALSE(written[0].segments.empty());
    // The same segments but for their fresh ids.
    for (auto& transcript : written) {
        // Ids differ from run to run, so they are emptied in both transcripts; the comparison then
        // covers the remaining fields of each segment.
        for (auto& segment : transcript.segments) segment.id.clear();
    }
    EXPECT_EQ(written[0].segments, written[1].segments);
}

// Each group of cases runs apart (the real tool takes a while to decode).
class TranscribeStandardOutputTest : public TranscribeTest {};
// These derived fixtures add nothing of their own: each test still gets its folder and speech.wav.
// The suite name and the test name read together as one sentence.
class TranscribeReaderTest : public TranscribeTest {};
class TranscribeOutputFileTest : public TranscribeTest {};
class TranscribeCompressedFileTest : public TranscribeTest {};

// `murmel` with these arguments and its standard output on /dev/full.
ToolRun runMurmelIntoAFullDisk(const std::vector<std::string>& arguments) {
    // With -c, the argument after the script becomes $0 and the rest become "$@", so {"--help"}
    // runs the tool with --help. The quotes keep a path with spaces in one piece, and exec
    // replaces the shell, so the status is the tool's own. Writing to /dev/full fails with "No
    // space left on device".
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" > /dev/full", murmelPath()};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", shell);
}

TEST_F(TranscribeStandardOutputTest, ThatCannotBeWrittenFailsTheCommandWithItsReason) {
    const std::string speech = (folder / "speech.wav").string();
    // The transcript lines as they grow, and the tool's own output.
    const std::vector<std::vector<std::string>> commands{
        {"transcribe", speech, "--locale", "en-US"},
        {"--help"},
        {"--version"},
    };
    // Help and version texts are written on another path than transcript lines, yet all three must
    // end with the same reason and status 1 instead of passing for a success.
    for (const auto& command : commands) {
        const ToolRun run = runMurmelIntoAFullDisk(command);
        EXPECT_EQ(run.status, 1) << command.back();
        EXPECT_EQ(run.err, "Cannot write to standard output: No space left on device.\n") << command.back();
    }
}

TEST_F(TranscribeReaderTest, ThatGoesAwayEndsTheTranscriptionQuietly) {
    // Twelve repetitions leave plenty to transcribe after the first line, so the tool still has
    // lines to write once the reader has gone.
    writeRepeatedSpeech(folder / "long.wav", testSentence, 12);
    ToolProcess process(murmelPath(), {"transcribe", (folder / "long.wav").string(), "--locale", "en-US"});
    process.closeInput();
    // Like `| head -1`: one line read, then the reader goes.
    ASSERT_NE(process.outputUntil("\n").find('\n'), std::string::npos) << process.error();
    process.closeOutput();
    const int status = process.finish();
    // A write to a pipe without a reader raises SIGPIPE, which by default kills the process. The
    // test wants an ordinary exit with status 1 and no message, so the signal must not be what
    // ends the tool.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(process.error(), "");
}

// The input is chosen to be undecodable so that the order of the checks shows: if decoding came
// first, its error would appear in place of the one about the output file.
TEST_F(TranscribeOutputFileTest, ThatCannotBeCreatedIsRefusedBeforeAnyDecoding) {
    // Not audio at all: decoding it would fail with a reason of its own.
    writeFile(folder / "noise.wav", "not a sound file");
    writeFile(folder / "old.json", "keep me");
    const std::string noise = (folder / "noise.wav").string();
    const std::vector<std::pair<std::string, std::string>> cases{
        {(folder / "old.json").string(), "Error: old.json already exists and is never replaced.\n"},
        {(folder / "missing" / "out.json").string(), "Error: Cannot open folder missing: No such file or directory.\n"},
    };
    for (const auto& [output, error] : cases) {
        const ToolRun run = runMurmel({"transcribe", noise, "--locale", "en-US", "-o", output});
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_EQ(run.out, "") << output;
        EXPECT_EQ(run.err, error) << output;
    }
    EXPECT_EQ(readFile(folder / "old.json"), "keep me");
}

TEST_F(TranscribeCompressedFileTest, LeavesNoLibraryLinesOnStandardError) {
    // MP3 and AAC decoders log warnings of their own ("Could not update
    // timestamps for skipped samples."): they belong in our log, not here.
    ASSERT_EQ(ChildProcess::run("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i",
                                                    (folder / "speech.wav").string(), (folder / "speech.mp3").string()}),
              0);
    writeM4A(folder / "speech.wav", folder / "speech.m4a");
    for (const char* name : {"speech.mp3", "speech.m4a"}) {
        // Both the empty standard error and the non-empty output are needed, as silence alone
        // would not show that the compressed file was decoded.
        const ToolRun run = runMurmel({"transcribe", (folder / name).string(), "--locale", "en-US"},
                                      {{"AUREN_LOG", ""}});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_FALSE(run.out.empty()) << name;
    }
}

}  // namespace TranscribeTests
}  // namespace auren
