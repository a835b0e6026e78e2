/*
 * Filters ggml's log pieces by level, joins the kept ones in `pending_` and sends finished lines
 * to the sink while holding the mutex, so one line at a time reaches it.
 */
#include "AurenGgml/GgmlLog.hpp"

#include <utility>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"

#include <ggml.h>
#include <llama.h>

namespace auren {

GgmlLog::GgmlLog(Sink sink) : sink_(std::move(sink)) {}

bool GgmlLog::kept(Level level, Level previous) {
    if (level == Level::continuation) return kept(previous, Level::info);
    return level == Level::warn || level == Level::error;
}

void GgmlLog::receive(Level level, std::string_view text) {
    MutexLock lock(mutex_);
    // Stored already resolved, so several continuations in a row after a warning all count as
    // warnings.
    const Level effective = level == Level::continuation ? previous_ : level;
    previous_ = effective;
    if (!kept(effective, Level::info)) return;
    pending_ += text;
    for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        // Pieces "ab" and "c\nd" send "abc" and leave "d" pending; empty lines are dropped.
        if (end > 0) sink_(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
}

void GgmlLog::route() {
    // Static because ggml keeps its address for later calls.
    static GgmlLog log([](const std::string& line) {
        static const Log ggml("ggml");
        ggml.error("ggml: %{public}s", {line});
    });
    // llama.cpp's logger is ggml's too: one call sets both.
    llama_log_set(
        [](lm_ggml_log_level level, const char* text, void* data) {
            static_cast<GgmlLog*>(data)->receive(static_cast<Level>(level), text != nullptr ? text : "");
        },
        &log);
}

}  // namespace auren
