#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// ggml's log lines (llama.rn's copy, which the speaker engine, the natural
// voices and llama.cpp all log through) kept out of standard error: the
// informational ones (dozens a model load) are dropped, warnings and errors
// go to the sink once whole. ggml hands its callback whole lines or pieces
// of one; a continuation keeps the level of the line it continues. Any
// thread may log: pieces are taken one at a time.
class GgmlLog {
public:
    // ggml's level numbers: none, debug, info, warn, error, continuation.
    enum class Level { none = 0, debug = 1, info = 2, warn = 3, error = 4, continuation = 5 };

    // Receives each kept line, without its newline.
    using Sink = std::function<void(const std::string& line)>;

    explicit GgmlLog(Sink sink);
    GgmlLog(const GgmlLog&) = delete;
    GgmlLog& operator=(const GgmlLog&) = delete;

    // Whether a piece at `level` is kept, after a piece at `previous` (what
    // a continuation continues).
    static bool kept(Level level, Level previous);

    // One piece as ggml's callback gets it.
    void receive(Level level, std::string_view text) AUREN_EXCLUDES(mutex_);

    // Makes the process's one route (into the "ggml" log at the error level)
    // ggml's and llama.cpp's log callback (again): called before every engine
    // load, as a test or another library may have set its own.
    static void route();

private:
    Sink sink_;
    Mutex mutex_;
    Level previous_ AUREN_GUARDED_BY(mutex_) = Level::info;
    std::string pending_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
