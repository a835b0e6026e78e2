/*
 * Turns a prompt into the ends of its micro-batches and measures how far two prompts agree,
 * counting whole micro-batches only.
 */
#include "AurenLlama/Engine/LlamaPrefix.hpp"

#include <algorithm>

namespace auren {

std::vector<std::int64_t> LlamaPrefix::bounds(std::int64_t ubatch) const {
    std::vector<std::int64_t> ends;
    if (ubatch <= 0) return ends;
    const auto count = static_cast<std::int64_t>(tokens.size());
    const std::int64_t at = std::clamp<std::int64_t>(split, 0, count);
    // With ubatch 4, split 6 and 10 tokens the ends are 4, 6, 10. The strict comparisons leave the
    // end of each part to the push after its loop, so it is not listed twice.
    for (std::int64_t end = ubatch; end < at; end += ubatch) ends.push_back(end);
    if (at > 0) ends.push_back(at);
    for (std::int64_t end = at + ubatch; end < count; end += ubatch) ends.push_back(end);
    if (count > at) ends.push_back(count);
    return ends;
}

std::int64_t LlamaPrefix::kept(const LlamaPrefix& next, std::int64_t ubatch) const {
    const auto shared = static_cast<std::int64_t>(
        std::mismatch(tokens.begin(), tokens.end(), next.tokens.begin(), next.tokens.end()).first - tokens.begin());
    // Two equal prompts of 10 tokens get limit 9, so ends 4, 6, 10 give 6.
    const std::int64_t limit = std::min<std::int64_t>(shared, static_cast<std::int64_t>(next.tokens.size()) - 1);
    const std::vector<std::int64_t> mine = bounds(ubatch);
    const std::vector<std::int64_t> theirs = next.bounds(ubatch);
    std::int64_t kept = 0;
    for (std::size_t index = 0; index < std::min(mine.size(), theirs.size()); ++index) {
        if (mine[index] != theirs[index] || mine[index] > limit) break;
        kept = mine[index];
    }
    return kept;
}

}  // namespace auren
