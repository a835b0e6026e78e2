/*
 * Sends lines through FFmpeg's av_log and checks the level and text with which they reach the
 * program's own log once routing is on.
 */
#include "AurenAudio/Files/FFmpegLog.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Log.hpp"

namespace auren {
namespace FFmpegLogTests {

TEST(FFmpegLog, TheLibrarysLinesGoToOurLogByLevel) {
    FFmpegLog::route();
    FFmpegLog::route();  // a second call changes nothing
    LogCapture capture;
    av_log(nullptr, AV_LOG_ERROR, "Could not open %s\n", "x.caf");
    av_log(nullptr, AV_LOG_WARNING, "Estimating duration from bitrate, this may be inaccurate\n");
    av_log(nullptr, AV_LOG_INFO, "in ");
    av_log(nullptr, AV_LOG_INFO, "pieces\n");
    // Must not appear in the expected list at all.
    av_log(nullptr, AV_LOG_TRACE, "below the library's level\n");
    std::vector<std::pair<LogLevel, std::string>> seen;
    for (const auto& line : capture.lines()) {
        if (line.category == "ffmpeg") seen.emplace_back(line.level, line.message);
    }
    const std::vector<std::pair<LogLevel, std::string>> expected{
        {LogLevel::error, "Could not open x.caf"},
        {LogLevel::notice, "Estimating duration from bitrate, this may be inaccurate"},
        {LogLevel::debug, "in "},
        {LogLevel::debug, "pieces"},
    };
    // Compares the entire sequence, so a line logged twice after the second route call would fail.
    // It also fixes the level mapping, info becoming debug, and that pieces without a line end
    // stay separate entries.
    EXPECT_EQ(seen, expected);
}

}  // namespace FFmpegLogTests
}  // namespace auren
