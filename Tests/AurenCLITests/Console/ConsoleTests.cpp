/*
 * Checks console output from two sides: segment lines are built in-process and compared with a
 * table, while the other tests start the console_probe helper and judge it from outside. The
 * probe's argument picks what it does, and its exit status and the exact bytes on its two output
 * streams are the evidence.
 */
#include "AurenCLI/Console/Console.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ToolTestSupport.hpp"

namespace auren {
namespace ConsoleTests {

using namespace testsupport;

TranscriptSegment segmentAt(double start, std::string text, std::optional<std::string> track = std::nullopt) {
    TranscriptSegment segment;
    segment.start = start;
    segment.text = std::move(text);
    segment.track = std::move(track);
    return segment;
}

TEST(Console, SegmentLines) {
    struct Case {
        double start;
        std::optional<std::string> ownTrack;
        std::optional<std::string> givenTrack;
        std::string text;
        std::string line;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fractions of a second are cut, not rounded: 3725.4 is 1 h, 2 min and 5 s. A negative or NaN
    // start counts as zero, and hours may grow past two digits. A given track wins over the
    // segment's own.
    const Case cases[] = {
        {65.7, std::nullopt, "mic", " Good morning\n", "[00:01:05 mic] Good morning"},
        {65.7, std::nullopt, std::nullopt, "Good morning", "[00:01:05] Good morning"},
        {-3, std::nullopt, std::nullopt, "a", "[00:00:00] a"},
        {nan, std::nullopt, std::nullopt, "a", "[00:00:00] a"},
        {59.99, std::nullopt, std::nullopt, "a", "[00:00:59] a"},
        {3725.4, std::nullopt, std::nullopt, "a", "[01:02:05] a"},
        {360000, std::nullopt, std::nullopt, "a", "[100:00:00] a"},
        {1, "system", "mic", "a", "[00:00:01 mic] a"},
        {1, "system", std::nullopt, "a", "[00:00:01 system] a"},
        {1, std::nullopt, std::nullopt, " \t\n", "[00:00:01] "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Console::segmentLine(segmentAt(c.start, c.text, c.ownTrack), c.givenTrack), c.line) << c.start;
    }
}

TEST(Console, LinesOfTwoThreadsNeverMix) {
    const ToolRun run = runProgram(cliHelper("console_probe"), {"lines"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 20'000u);
    int counts[2] = {0, 0};
    for (const auto& line : lines) {
        ASSERT_FALSE(line.empty());
        const char name = line.front();
        ASSERT_TRUE(name == 'a' || name == 'b') << line.substr(0, 40);
        const std::string padding(300, name);
        // The number must be the next one expected of that letter, so a lost, repeated or
        // reordered line fails as well as a mixed one. The first line of a is "a0" and 300 more
        // a's.
        ASSERT_EQ(line, std::string(1, name) + std::to_string(counts[name - 'a']) + padding) << line.substr(0, 40);
        ++counts[name - 'a'];
    }
}

TEST(Console, JSONIsOnePrettyDocumentWithSortedKeysAndPlainSlashes) {
    const ToolRun run = runProgram(cliHelper("console_probe"), {"json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "{\n  \"a\": 2,\n  \"b\": 1,\n  \"path\": \"a/b\",\n  \"when\": \"2023-11-14T22:13:20Z\"\n}\n");
    EXPECT_EQ(run.err, "");
}

TEST(Console, ABrokenStandardOutputIsDroppedSilently) {
    ToolProcess process(cliHelper("console_probe"), {"closed"});
    // Close our end of the child's standard output, then let it write.
    process.closeOutput();
    // Sent only after the close above, so that the child's write meets a pipe without a reader.
    process.write("go\n");
    const int status = process.finish();
    // The exit status has a meaning only after a normal exit; a death by SIGPIPE would be reported
    // here as a signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(process.error(), "survived\n");
}

}  // namespace ConsoleTests
}  // namespace auren
