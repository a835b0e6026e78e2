/*
 * Judges from a decode's word probabilities and tokens whether its text may condition the next
 * span, and builds or takes apart that span's prompt tokens. prompt() puts the vocabulary before
 * the previous text, and history() cuts the same vocabulary off again. The functions share no
 * state beyond the header's limits.
 */
#include "AurenWhisper/WhisperPreviousText.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace auren {
namespace WhisperPreviousText {

bool carries(const std::vector<double>& wordProbabilities, const std::vector<std::int32_t>& textTokens) {
    if (wordProbabilities.empty() || textTokens.empty()) return false;
    double logSum = 0;
    for (const double probability : wordProbabilities) {
        // A probability of 0 (or none that is a number) is as low as it goes.
        if (!(probability > 0)) return false;
        // Values above 1 count as 1, so that none of them can lift the mean and hide weak words.
        logSum += std::log(std::min(probability, 1.0));
    }
    if (logSum / static_cast<double>(wordProbabilities.size()) < lowestMeanLogProbability) return false;
    if (textTokens.size() <= repetitionTokens) return true;
    std::map<std::int32_t, std::size_t> counts;
    for (std::size_t index = textTokens.size() - repetitionTokens; index < textTokens.size(); ++index)
        ++counts[textTokens[index]];
    double entropy = 0;
    for (const auto& [token, count] : counts) {
        const double share = static_cast<double>(count) / static_cast<double>(repetitionTokens);
        entropy -= share * std::log(share);
    }
    // Eight tokens said four times each give ln 8 = 2.08 and fail; sixteen said twice each give ln
    // 16 = 2.77 and pass.
    return entropy >= lowestEntropy;
}

std::vector<std::int32_t> history(const std::optional<std::vector<std::int32_t>>& prompt,
                                  const std::optional<std::vector<std::int32_t>>& vocabulary) {
    if (!prompt) return {};
    const std::vector<std::int32_t> none;
    const std::vector<std::int32_t>& first = vocabulary ? *vocabulary : none;
    // The sizes are compared first because std::equal reads as many prompt tokens as the
    // vocabulary has.
    if (prompt->size() < first.size() || !std::equal(first.begin(), first.end(), prompt->begin())) return *prompt;
    return std::vector<std::int32_t>(prompt->begin() + static_cast<std::ptrdiff_t>(first.size()), prompt->end());
}

std::int32_t timestampToken(std::int32_t timestampBegin, float seconds) {
    // 30 s of 0.02 s steps; a time that is not a number counts as the start.
    const double steps = std::isfinite(seconds) ? std::round(static_cast<double>(seconds) / 0.02) : 0.0;
    // Held to the range before the cast, which could not represent a huge time: 31 s gives 1550
    // steps and becomes 1500.
    return timestampBegin + static_cast<std::int32_t>(std::clamp(steps, 0.0, 1500.0));
}

std::optional<std::vector<std::int32_t>> prompt(const std::optional<std::vector<std::int32_t>>& vocabulary,
                                                const std::vector<std::int32_t>& written) {
    std::vector<std::int32_t> tokens = vocabulary.value_or(std::vector<std::int32_t>{});
    // A full vocabulary ends here, which also keeps the unsigned subtraction below from wrapping.
    // With 200 vocabulary tokens and 50 written ones, the last 23 written are appended.
    if (tokens.size() >= promptTokenLimit || written.empty()) return std::nullopt;
    const std::size_t room = std::min(promptTokenLimit - tokens.size(), written.size());
    tokens.insert(tokens.end(), written.end() - static_cast<std::ptrdiff_t>(room), written.end());
    return tokens;
}

}  // namespace WhisperPreviousText
}  // namespace auren
