/*
 * Feeds whisper.cpp's log output through one process-wide filter: the installed callback passes
 * each piece to `receive`, which settles its level, buffers the kept text and logs it line by
 * line.
 */
#include "AurenWhisper/WhisperCppLog.hpp"

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"

#include <whisper.h>

namespace auren {

namespace {

const Log& whisperCppLogLog() {
    static const Log log("whisper");
    return log;
}

}  // namespace

// A continuation after a continuation recurses once more with info and is dropped, so the
// recursion ends.
bool WhisperCppLog::kept(Level level, Level previous) {
    if (level == Level::continuation) return kept(previous, Level::info);
    return level == Level::warn || level == Level::error;
}

void WhisperCppLog::receive(Level level, std::string_view text) {
    const Level effective = level == Level::continuation ? previous_ : level;
    previous_ = effective;
    if (!kept(effective, Level::info)) return;
    // Text without a newline waits here: "load " then "failed\n" gives one line, "load failed".
    pending_ += text;
    for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        if (end > 0) whisperCppLogLog().error("whisper.cpp: %{public}s", {pending_.substr(0, end)});
        pending_.erase(0, end + 1);
    }
}

void WhisperCppLog::install() {
    // One filter for the process; whisper.cpp calls it from any thread.
    static Mutex mutex;
    static WhisperCppLog filter;
    whisper_log_set(
        [](wsp_ggml_log_level level, const char* text, void*) {
            // The lock covers both the remembered level and the buffered text.
            const MutexLock lock(mutex);
            filter.receive(static_cast<Level>(level), text != nullptr ? text : "");
        },
        nullptr);
}

}  // namespace auren
