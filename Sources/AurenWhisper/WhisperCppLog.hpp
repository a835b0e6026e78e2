#pragma once

#include <string>
#include <string_view>

namespace auren {

// whisper.cpp's and its ggml's log lines, kept out of standard error: the
// informational ones (dozens a model load: sizes, buffers, the detector's
// pieces) are dropped, warnings and errors go to the "whisper" log at the
// error level. whisper.cpp hands its callback whole lines or pieces of one;
// a continuation keeps the level of the line it continues.
class WhisperCppLog {
public:
    // ggml's level numbers: none, debug, info, warn, error, continuation.
    enum class Level { none = 0, debug = 1, info = 2, warn = 3, error = 4, continuation = 5 };

    // Whether a piece at `level` is kept, after a piece at `previous` (what
    // a continuation continues).
    static bool kept(Level level, Level previous);

    // Makes this filter whisper.cpp's log callback (again): called before
    // every model load, as a test or another library may have set its own.
    static void install();

    // One piece as the callback gets it; kept lines are logged once whole.
    void receive(Level level, std::string_view text);

private:
    Level previous_ = Level::info;
    std::string pending_;
};

}  // namespace auren
