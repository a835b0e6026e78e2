#include "AurenCore/TextRepair/LocalModelSpeed.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

std::chrono::nanoseconds LocalModelTimeLimit::of(std::chrono::nanoseconds base,
                                                 const std::optional<LocalModelSpeed>& speed,
                                                 std::int64_t promptTokens, std::int64_t answerTokens) {
    if (!speed) return base;
    const auto usable = [](double rate) { return std::isfinite(rate) && rate > 0; };
    if (!usable(speed->promptTokensPerSecond) || !usable(speed->answerTokensPerSecond)) return base;
    const double seconds =
        margin * (static_cast<double>(std::max<std::int64_t>(promptTokens, 0)) / speed->promptTokensPerSecond +
                  static_cast<double>(std::max<std::int64_t>(answerTokens, 0)) / speed->answerTokensPerSecond);
    const double longestSeconds = std::chrono::duration<double>(longest).count();
    if (!(seconds < longestSeconds)) return std::max<std::chrono::nanoseconds>(base, longest);
    const auto needed = std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(seconds * 1e9)));
    return std::max(base, needed);
}

std::optional<LocalModelSpeed> LocalModelTimeLimit::speedOf(std::int64_t promptTokens, double promptSeconds,
                                                            std::int64_t answerTokens, double answerSeconds) {
    if (promptTokens <= 0 || answerTokens <= 0) return std::nullopt;
    const auto rate = [](std::int64_t tokens, double seconds) {
        return static_cast<double>(tokens) / std::max(std::isfinite(seconds) ? seconds : 0.0, 1e-6);
    };
    return LocalModelSpeed{rate(promptTokens, promptSeconds), rate(answerTokens, answerSeconds)};
}

}  // namespace auren
