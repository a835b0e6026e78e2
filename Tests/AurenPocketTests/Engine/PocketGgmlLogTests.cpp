/*
 * Feeds ggml's log pieces to PocketGgmlLog and compares the whole lines it hands to its callback.
 * The clock is a callback too, so each line carries the same time, and a second test passes the
 * finished lines to EngineLogFilter.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AurenPocket/Engine/PocketGgmlLog.hpp"
#include "AurenPocket/Log/EngineLogFilter.hpp"

namespace auren {
namespace PocketGgmlLogTests {

struct Piece {
    // Levels 0 to 4 come out as NOTICE, DEBUG, INFO, WARN and ERROR; 5 continues the current line
    // and keeps its level.
    int level;
    std::string text;
};

struct LogCase {
    std::string name;
    std::vector<Piece> pieces;
    std::vector<std::string> lines;  // as written, after a flush
};

// 12:34:56.789 for every line.
constexpr long long fixedTime = ((12 * 60LL + 34) * 60 + 56) * 1000 + 789;

TEST(PocketGgmlLog, WritesGgmlsPiecesAsWholeEngineLines) {
    const std::vector<LogCase> cases{
        {"one line", {{2, "loaded 3 tensors\n"}}, {"[12:34:56.789] [INFO] [pocket.ggml] loaded 3 tensors\n"}},
        {"pieces of one line continued",
         {{3, "out of "}, {5, "memory"}, {5, "\n"}},
         {"[12:34:56.789] [WARN] [pocket.ggml] out of memory\n"}},
        {"two lines in one piece",
         {{4, "first\nsecond\n"}},
         {"[12:34:56.789] [ERROR] [pocket.ggml] first\n", "[12:34:56.789] [ERROR] [pocket.ggml] second\n"}},
        {"a new level ends the unfinished line",
         {{1, "dots..."}, {2, "done\n"}},
         {"[12:34:56.789] [DEBUG] [pocket.ggml] dots...\n", "[12:34:56.789] [INFO] [pocket.ggml] done\n"}},
        {"a last piece without newline", {{0, "bare"}}, {"[12:34:56.789] [NOTICE] [pocket.ggml] bare\n"}},
    };
    for (const auto& row : cases) {
        std::vector<std::string> written;
        PocketGgmlLog log([&](const std::string& line) { written.push_back(line); }, [] { return fixedTime; });
        for (const auto& piece : row.pieces) log.receive(piece.level, piece.text);
        // Needed for the piece without a newline, which is held back until now; the other cases
        // have already written their lines.
        log.flush();
        EXPECT_EQ(written, row.lines) << row.name;
    }
}

TEST(PocketGgmlLog, TheFilterDropsGgmlsQuietLinesAndKeepsWarnings) {
    std::vector<std::string> written;
    PocketGgmlLog log([&](const std::string& line) { written.push_back(line); }, [] { return fixedTime; });
    // Each piece ends with a newline, so five lines are written without a flush. The order of the
    // levels matches the list of expected answers below.
    for (const int level : {1, 2, 0, 3, 4}) log.receive(level, "x\n");
    ASSERT_EQ(written.size(), 5u);
    const std::vector<bool> quiet{true, true, true, false, false};
    for (std::size_t index = 0; index < written.size(); ++index) {
        EXPECT_EQ(EngineLogFilter::isQuiet(written[index]), quiet[index]) << written[index];
    }
}

}  // namespace PocketGgmlLogTests
}  // namespace auren
