/*
 * Runs the real tool as a child process and checks what a user or script sees of it: exit status,
 * standard output and standard error. Help and version belong on standard output with status 0,
 * refused arguments on standard error with status 64 and a usage text, and a failing command gives
 * a single error line with status 1. The listing test reads the command names back out of the help
 * text, so it depends on that text's indentation.
 */
#include "AurenCLI/Entry/Auren.hpp"

#include <gtest/gtest.h>

#include "ToolTestSupport.hpp"

namespace auren {
namespace AurenTests {

using namespace testsupport;

// The command names of the help's list of commands, in the order shown.
std::vector<std::string> listedCommands(const std::string& help) {
    std::vector<std::string> names;
    bool inList = false;
    for (const std::string& line : linesOf(help)) {
        // Either spelling of the heading opens the list.
        if (line == "Subcommands:" || line == "SUBCOMMANDS:") {
            inList = true;
        } else if (inList && line.starts_with("  ") && line.size() > 2 && line[2] != ' ') {
            // Exactly two spaces mark a command; deeper lines continue a description. In "  say
            // Speak" the name starts at 2 and the next space is at 5, so 3 characters are taken.
            // With no further space the length is huge, and substr stops at the end of the line.
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (inList && !line.starts_with(" ") && !line.empty()) {
            // A line without indent is the next heading. Empty lines don't end the list, so groups
            // set apart by them are still read.
            inList = false;
        }
    }
    return names;
}

TEST(Auren, AloneItListsItsCommandsInTableOrder) {
    const ToolRun run = runMurmel({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(Auren::abstract), std::string::npos) << run.out;
    // The order counts as well as the names, so a new or moved command has to be entered here too.
    const std::vector<std::string> expected = {"doctor", "setup",  "transcribe", "record",  "session",
                                               "speakers", "people", "voices",     "say",     "read",
                                               "history", "words",  "pronunciations", "tidy"};
    EXPECT_EQ(listedCommands(run.out), expected) << run.out;
}

TEST(Auren, HelpAndVersionGoToStandardOutputWithStatusZero) {
    // The expected text may stand anywhere in the output, since a help text can have a description
    // before its usage.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--version"}, "1.0.11\n"},
        {{"--help"}, "Usage: murmel"},
        {{"record"}, "Usage: murmel record"},             // a group alone shows its help
        {{"record", "stop", "--help"}, "Usage: murmel record stop"},
    };
    for (const auto& [arguments, expected] : cases) {
        const ToolRun run = runMurmel(arguments);
        EXPECT_EQ(run.status, 0) << arguments.front();
        EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(Auren, RefusedArgumentsEndWithTheUsageStatus) {
    const std::vector<std::vector<std::string>> cases = {
        {"transcribe", "x.wav", "--backend", "Dictation"},
        {"transcribe"},
        {"nonsense"},
        {"record", "stop", "not-a-uuid"},                     // the command's own validation
        {"record", "marker", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "--label", std::string(201, 'x')},
    };
    for (const auto& arguments : cases) {
        // A data folder that doesn't exist keeps these runs away from the sessions of whoever runs
        // the tests.
        const ToolRun run = runMurmel(arguments, {{"AUREN_DATA_DIR", "/nonexistent-murmel-sessions"}});
        // 64 is EX_USAGE of sysexits.h, apart from the 1 of a command that ran and failed.
        EXPECT_EQ(run.status, 64) << arguments.back();
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: murmel"), std::string::npos) << run.err;
    }
    EXPECT_NE(runMurmel({"record", "stop", "x"}).err.find("Error: Expected a session UUID from murmel record status.\n"),
              std::string::npos);
    // The session here isn't a UUID either, so this also fixes which complaint comes first. 201
    // characters is one past the limit.
    EXPECT_NE(runMurmel({"record", "marker", "x", "--label", std::string(201, 'x')})
                  .err.find("Error: --label is limited to 200 characters.\n"),
              std::string::npos);
}

TEST(Auren, ACommandErrorIsOneLineOnStandardErrorWithStatusOne) {
    const ToolRun run = runMurmel({"transcribe", "/nonexistent/murmel.wav", "--locale", "en-US"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
    // The first line feed is also the last character, so there is exactly one line. The assertion
    // above has made sure that the text isn't empty, without which size() - 1 would wrap around.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST(AurenUnknownCommand, IsNamedWithTheClosestOne) {
    // A suggestion comes from the group being used: strat after record gives start. Where no
    // command is near enough, the sentence ends without one.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"trancsribe", "x.wav"}, "Error: Unknown command trancsribe. Did you mean transcribe?\n"},
        {{"Transcribe"}, "Error: Unknown command Transcribe. Did you mean transcribe?\n"},
        {{"recrod", "start"}, "Error: Unknown command recrod. Did you mean record?\n"},
        {{"record", "strat", "--duration", "5"}, "Error: Unknown command strat. Did you mean start?\n"},
        {{"nonsense"}, "Error: Unknown command nonsense.\n"},
        // Help asked of a command the tool lacks is the same refusal, not the root's help.
        {{"frobnicate", "--help"}, "Error: Unknown command frobnicate.\n"},
        {{"--help", "frobnicate"}, "Error: Unknown command frobnicate.\n"},
        {{"recrod", "-h"}, "Error: Unknown command recrod. Did you mean record?\n"},
        {{"session", "inspec", "--help"}, "Error: Unknown command inspec. Did you mean inspect?\n"},
    };
    for (const auto& [arguments, first] : cases) {
        const ToolRun run = runMurmel(arguments, {{"AUREN_DATA_DIR", "/nonexistent-murmel-sessions"}});
        EXPECT_EQ(run.status, 64) << arguments.front();
        EXPECT_EQ(run.out, "");
        // Takes the first line with its line feed. If there is none, npos + 1 is 0 and the empty
        // result fails the comparison.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), first) << run.err;
        EXPECT_NE(run.err.find("Usage: murmel"), std::string::npos) << run.err;
    }
}

TEST(AurenHelpWidth, HelpFitsEightyColumnsWhenNotOnATerminal) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"record", "start", "--help"}, {"transcribe", "--help"}, {"record"}}) {
        const ToolRun run = runMurmel(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const auto& line : linesOf(run.out)) {
            std::size_t columns = 0;
            // Bytes of the form 10xxxxxx continue a UTF-8 character and aren't counted, so a
            // two-byte é is one column. Each code point is taken as one column wide.
            for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
            EXPECT_LE(columns, 80u) << line;
        }
    }
}

}  // namespace AurenTests
}  // namespace auren
