#pragma once

#include <string>
#include <string_view>

namespace auren {

// One log line of the natural-voice engine (its own and ggml's, through the
// log callback), in the form the engine log filter judges:
// "[hh:mm:ss.mmm] [LEVEL] [<log name>.<category>] message\n".
struct EngineLogLine {
    enum class Level { debug, info, notice, warn, error, fault };

    // The time of day as milliseconds since midnight (wrapped to one day).
    static std::string format(long long millisecondsOfDay, Level level, std::string_view category,
                              std::string_view message);

    static std::string_view levelText(Level level);
};

}  // namespace auren
