/*
 * Finds the first task token and returns the position two after it, or none when that token is
 * absent, too early or too near the end.
 */
#include "AurenWhisper/PromptTimestampRulesFilter.hpp"

#include <algorithm>

namespace auren::PromptTimestampRulesFilter {

std::optional<std::size_t> sampleBegin(std::span<const std::int32_t> tokens, std::int32_t transcribe,
                                       std::int32_t translate) {
    const auto task = std::find_if(tokens.begin(), tokens.end(),
                                   [&](std::int32_t token) { return token == transcribe || token == translate; });
    if (task == tokens.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(task - tokens.begin());
    if (index < 3) return std::nullopt;
    const std::size_t begin = index + 2;
    // A position equal to the size is accepted: with the task at index 4, a sequence of 6 tokens
    // gives 6.
    if (begin > tokens.size()) return std::nullopt;
    return begin;
}

}  // namespace auren::PromptTimestampRulesFilter
