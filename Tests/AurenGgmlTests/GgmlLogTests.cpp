/*
 * Feeds GgmlLog the fragments that ggml and llama.cpp send and checks which whole lines come out.
 * The first test drives a log of its own that passes lines to a vector; the second installs the
 * shared route and calls the callbacks now registered in both libraries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenGgml/GgmlLog.hpp"

#include <ggml.h>
#include <llama.h>

namespace auren {
namespace GgmlLogTests {

using Level = GgmlLog::Level;

// One call of receive. The text can be a fragment of a line or hold several lines.
struct Piece {
    Level level;
    std::string text;
};

struct LogCase {
    std::string name;
    std::vector<Piece> pieces;
    std::vector<std::string> lines;
};

TEST(GgmlLog, KeepsWarningsAndErrorsWholeAndDropsTheRest) {
    // A continuation shares the fate of the line it continues: "memory" joins the warning, while
    // "...\n" is dropped with its debug line. Text is passed on once its newline arrives, without
    // the newline.
    const std::vector<LogCase> cases{
        {"an informational line", {{Level::info, "loaded 3 tensors\n"}}, {}},
        {"a warning in pieces continued",
         {{Level::warn, "out of "}, {Level::continuation, "memory"}, {Level::continuation, "\n"}},
         {"out of memory"}},
        {"two errors in one piece", {{Level::error, "first\nsecond\n"}}, {"first", "second"}},
        {"a continuation of a dropped line is dropped",
         {{Level::debug, "dots"}, {Level::continuation, "...\n"}, {Level::warn, "kept\n"}},
         {"kept"}},
        {"an empty line is not logged", {{Level::error, "\n"}}, {}},
    };
    for (const auto& row : cases) {
        std::vector<std::string> kept;
        // A new log for each row, so an unfinished line cannot run into the next case.
        GgmlLog log([&](const std::string& line) { kept.push_back(line); });
        for (const auto& piece : row.pieces) log.receive(piece.level, piece.text);
        EXPECT_EQ(kept, row.lines) << row.name;
    }
}

TEST(GgmlLog, TheRouteTakesGgmlsAndLlamasLinesIntoTheGgmlLog) {
    // Must come before the getters below, which read whatever callbacks are installed at that
    // moment.
    GgmlLog::route();
    lm_ggml_log_callback ggml = nullptr;
    void* ggmlData = nullptr;
    lm_ggml_log_get(&ggml, &ggmlData);
    lm_ggml_log_callback llama = nullptr;
    void* llamaData = nullptr;
    llama_log_get(&llama, &llamaData);
    ASSERT_NE(ggml, nullptr);
    ASSERT_NE(llama, nullptr);
    const LogCapture capture;
    // Called with the data pointer registered beside it, as the library itself would do.
    ggml(LM_GGML_LOG_LEVEL_WARN, "a ggml warning\n", ggmlData);
    ggml(LM_GGML_LOG_LEVEL_INFO, "a ggml remark\n", ggmlData);
    llama(LM_GGML_LOG_LEVEL_ERROR, "a llama error\n", llamaData);
    // The info line is missing, and the llama line appears under ggml too.
    EXPECT_EQ(capture.messages("ggml"), (std::vector<std::string>{"ggml: a ggml warning", "ggml: a llama error"}));
    // A warning is logged at the error level as well, so the two can no longer be told apart by
    // level.
    for (const LogLine& line : capture.lines()) EXPECT_EQ(line.level, LogLevel::error);
}

}  // namespace GgmlLogTests
}  // namespace auren
