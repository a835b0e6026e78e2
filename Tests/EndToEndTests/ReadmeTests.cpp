// The commands README.md gives a newcomer, taken from the README itself so
// that the two cannot drift, run against a private sound server and speech
// made with flite.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadmeTests {

using namespace testsupport;
using Strings = std::vector<std::string>;

// The README's fenced code blocks, each as its lines.
std::vector<Strings> codeBlocks() {
    // A line that starts with three backticks flips between outside and inside, so a fence with a
    // language name opens a block too, and the fence lines themselves are not kept. A block left
    // open at the end of the file is still returned.
    std::istringstream lines(readFile(AUREN_README_PATH));
    std::vector<Strings> blocks;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("```")) {
            inside = !inside;
            // The empty entry has to exist before the next line is read, because the lines inside
            // go to blocks.back(). A block without lines stays in the result as an empty list.
            if (inside) blocks.emplace_back();
        } else if (inside) {
            blocks.back().push_back(line);
        }
    }
    return blocks;
}

// The words of a shell command line without its comment (the README's
// commands need no quoting).
Strings wordsOf(const std::string& line) {
    // Without a " #" the search gives npos and substr keeps the whole line. The space is part of
    // the search, so a # within a word does not cut it.
    std::istringstream words(line.substr(0, line.find(" #")));
    Strings result;
    for (std::string word; words >> word;) result.push_back(word);
    return result;
}

// Compared with the README's words only; the tests start the tool through runMurmel.
constexpr const char* releaseTool = "build/release/murmel";

// The arguments of the README's first command, "make && build/release/murmel ...".
Strings firstCommandArguments() {
    const auto blocks = codeBlocks();
    // Both front() calls below need an element, so an empty README or an empty first block ends
    // the test with a message instead.
    if (blocks.empty() || blocks.front().empty()) throw std::runtime_error("README.md has no code block");
    const Strings words = wordsOf(blocks.front().front());
    const Strings start{"make", "&&", releaseTool};
    // The size is tested first because std::equal reads as many words as start holds.
    if (words.size() < start.size() || !std::equal(start.begin(), start.end(), words.begin())) {
        throw std::runtime_error("README.md's first command does not build and run the tool: " + blocks.front().front());
    }
    // "make && build/release/murmel record start" gives {"record", "start"}.
    return Strings(words.begin() + static_cast<std::ptrdiff_t>(start.size()), words.end());
}

// The README's commands that transcribe a file, as arguments of the tool.
std::vector<Strings> transcribeCommands() {
    std::vector<Strings> commands;
    for (const auto& block : codeBlocks()) {
        for (const auto& line : block) {
            const Strings words = wordsOf(line);
            if (words.size() >= 2 && words[0] == releaseTool && words[1] == "transcribe") {
                // Only the program's path is dropped; "transcribe" stays as the tool's first
                // argument.
                commands.emplace_back(words.begin() + 1, words.end());
            }
        }
    }
    return commands;
}

TEST(Readme, TheFirstCommandRecordsTheDefaultInputAndTheSystemAudio) {
    const Strings arguments = firstCommandArguments();
    ASSERT_EQ(arguments, (Strings{"record", "start", "--locale", "en-US"}));

    // Not named again, but it has to outlive the tool's run below.
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const auto sessions = scratch / "meetings";
    Strings command = arguments;
    // The duration ends the recording without an interrupt, which is why the exit reason checked
    // last is "duration".
    command.insert(command.end(), {"--duration", "5", "--directory", sessions.string()});
    const ToolRun run = runMurmel(command, scratchEnvironment(scratch.path()));
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string id = recordedSessionID(run.err);
    ASSERT_FALSE(id.empty()) << run.err;
    const auto folder = sessions / (id + ".auren");
    EXPECT_NE(run.err.find("Recording " + id + ": Meeting\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Audio archive: " + folder.string() + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Press Ctrl-C to stop. Source labels identify tracks, not individual speakers.\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(run.err.ends_with("\nSaved " + folder.string() + "\n")) << run.err;
    // Only our own sentences: no library's log lines ("[caf @ 0x...] ...",
    // "INFO: ...").
    for (const auto& line : linesOf(run.err)) {
        // The first alternative wants a bracketed name, an @ and a hexadecimal address at the
        // start of the line; the second a whole level word, so "INFORMATION" would pass.
        EXPECT_FALSE(std::regex_search(line, std::regex(R"(^\[[\w:-]+ @ 0x[0-9a-f]+\]|^(INFO|WARN|WARNING|ERROR|FATAL)\b)")))
            << line;
    }
    EXPECT_TRUE(holdsAudioUntil(folder, "mic", 5.0));
    EXPECT_TRUE(holdsAudioUntil(folder, "system", 5.0));
    const nlohmann::json status = statusOf(folder);
    EXPECT_EQ(status.value("phase", ""), "exited") << status.dump();
    // The status is const, and operator[] on a const JSON object needs the key to be there. A
    // missing exit compares as "" and fails with the dump.
    EXPECT_EQ(status.contains("exit") ? status["exit"].value("reason", "") : "", "duration") << status.dump();
}

TEST(Readme, TheTranscribeCommandsTurnSpeechIntoLinesOrOneTranscript) {
    const auto commands = transcribeCommands();
    ASSERT_EQ(commands, (std::vector<Strings>{{"transcribe", "talk.wav"}, {"transcribe", "talk.wav", "--json"}}));

    TemporaryFolder scratch;
    const auto talk = scratch / "talk.wav";
    writeSpeech(talk, testSentence);
    // The tool's default locale follows the user's languages; en-US is the model Debian ships.
    const std::map<std::string, std::string> english{
        {"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
    // Each command is a copy, so putting the real path in place of talk.wav leaves the README's
    // list as it was.
    for (auto arguments : commands) {
        std::replace(arguments.begin(), arguments.end(), std::string("talk.wav"), talk.string());
        const ToolRun run = runMurmel(arguments, english);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");  // no library's own lines
        std::string text;
        if (arguments.back() == "--json") {
            const Transcript transcript = AurenJSON::decode<Transcript>(run.out);
            text = transcript.text();
        } else {
            const auto lines = linesOf(run.out);
            ASSERT_FALSE(lines.empty());
            for (const auto& line : lines) {
                EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d\d:\d\d:\d\d\] \S.*)"))) << line;
                // The time and its space take 11 characters: "[00:00:04] Hello" adds "Hello ".
                text += line.substr(11) + " ";
            }
            EXPECT_TRUE(lines.front().starts_with("[00:00:00] ")) << lines.front();
        }
        // A share of the words is enough, since a recogniser need not return the sentence exactly.
        EXPECT_GE(wordOverlap(testSentence, text), 0.6) << text;
    }
}

// What the README's Status lists as not working yet.
std::string notWorkingYet() {
    const std::string readme = readFile(AUREN_README_PATH);
    const auto from = readme.find("Not working yet:");
    if (from == std::string::npos) throw std::runtime_error("README.md's Status has no \"Not working yet:\" list");
    // The list runs to the next second-level heading; a "### " heading does not end it. With no
    // such heading the count is huge and substr stops at the end of the file.
    return readme.substr(from, readme.find("\n## ", from) - from);
}

// Each case first shows that the command does its work, then that the README's list does not name
// it.
TEST(Readme, NoCommandItListsAsNotWorkingYetWorks) {
    const std::string listed = notWorkingYet();
    SessionFolders folders;
    MeetingRequest made;
    made.seconds = 2;
    made.transcript = helloTranscript(0.2, 1.4);
    const struct {
        std::string command;  // as the README names it
        std::vector<std::string> arguments;  // after the session folder
        int status;
        std::string out;  // what standard output starts with
    } cases[] = {
        {"rename", {"Budget"}, 0, "Renamed the meeting."},
        {"delete", {"--audio-only", "--yes"}, 0, "Deleted the audio of \u201CStandup\u201D"},
        // A meeting of today keeps its audio: the command decides and says why.
        {"clean-audio", {"--older-than", "1", "--dry-run"}, 3, "Kept the audio: younger than 1 day"},
        {"delete", {"--yes"}, 0, "Moved \u201CStandup\u201D to the Trash."},
    };
    std::map<std::string, std::string> environment = folders.environment();
    // By the freedesktop convention the Trash lies under XDG_DATA_HOME, or under HOME when that is
    // unset, so both point into the test's own folder.
    environment["XDG_DATA_HOME"] = (folders.path() / "data").string();
    environment["HOME"] = (folders.path() / "home").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A new meeting for each case, because the two delete cases remove what a later case would
        // need.
        const BuiltSession meeting = folders.finished(made);
        Strings arguments{"session", c.command, meeting.folder.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = runMurmel(arguments, environment);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
        // Two spellings are looked for: `rename` alone in backticks, and "session rename"
        // anywhere, which also finds it inside a longer quoted command.
        EXPECT_EQ(listed.find("`" + c.command + "`"), std::string::npos) << listed;
        EXPECT_EQ(listed.find("session " + c.command), std::string::npos) << listed;
    }
}

}  // namespace ReadmeTests
}  // namespace auren
