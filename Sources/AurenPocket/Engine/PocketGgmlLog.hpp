#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenPocket/Log/EngineLogLine.hpp"

namespace auren {

// ggml's log lines in the engine's own log form (category "ggml"), so the
// engine log filter judges them like the engine's: ggml hands its log
// callback whole lines or pieces of one (a continuation keeps the level of
// the line it continues); each finished line goes to the writer once. Any
// thread may log: pieces are taken one at a time.
class PocketGgmlLog {
public:
    // Receives each formatted line (the seam for the write to standard error).
    using Writer = std::function<void(const std::string& line)>;
    // The time of day in milliseconds.
    using Clock = std::function<long long()>;

    PocketGgmlLog(Writer writer, Clock clock);
    PocketGgmlLog(const PocketGgmlLog&) = delete;
    PocketGgmlLog& operator=(const PocketGgmlLog&) = delete;
    ~PocketGgmlLog();

    // One piece as ggml's callback gets it (ggml's level number).
    void receive(int ggmlLevel, std::string_view text) AUREN_EXCLUDES(mutex_);
    // Writes a pending piece without its newline as a line of its own.
    void flush() AUREN_EXCLUDES(mutex_);

    // Writes to standard error, the whole line or what the descriptor takes.
    static Writer standardError();
    static Clock wallClock();

private:
    void flushLocked() AUREN_REQUIRES(mutex_);

    Writer writer_;
    Clock clock_;
    Mutex mutex_;
    std::string pending_ AUREN_GUARDED_BY(mutex_);
    EngineLogLine::Level level_ AUREN_GUARDED_BY(mutex_) = EngineLogLine::Level::info;
};

}  // namespace auren
