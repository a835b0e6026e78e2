#include "AurenAudio/Files/FFmpegLog.hpp"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string>

#include "AurenCore/Base/Log.hpp"

namespace auren::FFmpegLog {

namespace {

const Log& log() {
    static const Log logger("ffmpeg");
    return logger;
}

LogLevel levelOf(int level) {
    if (level <= AV_LOG_ERROR) return LogLevel::error;
    if (level <= AV_LOG_WARNING) return LogLevel::notice;
    return LogLevel::debug;
}

void forward(void* context, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) return;
    // FFmpeg writes a line in pieces; the prefix ("[caf @ 0x...] ") comes
    // with the first piece of each line.
    thread_local int printPrefix = 1;
    char line[1024];
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    log().write(levelOf(level), "%{public}s", {text});
}

}  // namespace

void route() {
    // The callback is FFmpeg's own global state, set once for the process.
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(&forward); });
}

}  // namespace auren::FFmpegLog
