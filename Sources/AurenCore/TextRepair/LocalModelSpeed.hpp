#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace auren {

// How fast the local model runs on this computer, measured once when it was
// installed: prompt tokens read a second and answer tokens written a second.
struct LocalModelSpeed {
    double promptTokensPerSecond = 0;
    double answerTokensPerSecond = 0;

    bool operator==(const LocalModelSpeed&) const = default;
};

// The time one call of a model needs, from its instructions and prompt.
using ModelTimeLimit = std::function<std::chrono::nanoseconds(const std::string& instructions, const std::string& prompt)>;

// The time limit of one call of the local model. The figures callers give
// (a summary call's 90 s, a word-fix question's 10 s) assume a fast model;
// a slower one gets the time its measured speed says the call's tokens take,
// `margin` times over.
struct LocalModelTimeLimit {
    static constexpr double margin = 3.0;
    // No call is given more than a day, whatever a speed says.
    static constexpr std::chrono::hours longest{24};

    // The larger of `base` and margin × (promptTokens ÷ prompt speed +
    // answerTokens ÷ answer speed), at most `longest` (and never below
    // `base`). `base` alone without a speed, or with a speed that is not a
    // positive finite number; negative token counts count as 0.
    static std::chrono::nanoseconds of(std::chrono::nanoseconds base, const std::optional<LocalModelSpeed>& speed,
                                       std::int64_t promptTokens, std::int64_t answerTokens);

    // The speed of one timed run: tokens over seconds, each a timing of at
    // least a microsecond; nothing when a count is not positive.
    static std::optional<LocalModelSpeed> speedOf(std::int64_t promptTokens, double promptSeconds,
                                                  std::int64_t answerTokens, double answerSeconds);
};

}  // namespace auren
