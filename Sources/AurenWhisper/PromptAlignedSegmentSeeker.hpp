#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "AurenWhisper/AlignmentWeights.hpp"
#include "AurenWhisper/WhisperTimedWord.hpp"

namespace auren {

// Word timing of decodes that begin with a vocabulary prompt: which rows of
// the alignment weights belong to the prompt (and dropping them), and how
// the engine's timed tokens become words with their punctuation attached.
// Pure functions over values; safe from any thread.
namespace PromptAlignedSegmentSeeker {

// The engine's maximum token context.
inline constexpr int maxTokenContext = 224;

// The punctuation that joins the word after it, and the word before it.
inline constexpr std::string_view leadingPunctuation = "\"'\u201C\u00A1\u00BF([{-";
inline constexpr std::string_view trailingPunctuation =
    "\"'.\u3002,\uFF0C!\uFF01?\uFF1F:\uFF1A\u201D)]}\u3001";

// How many rows of the alignment weights the prompt takes: the text tokens
// (below `specialTokenBegin`) among the prompt's last 111 tokens, plus one
// for the start-of-previous token; 0 without prompt text.
int promptRows(const std::optional<std::vector<std::int32_t>>& promptTokens, std::int32_t specialTokenBegin);

// The weights with their first `rows` rows dropped and as many zero rows
// added at the end, same shape, strides and type. Anything but a 2-D array
// of floats with a column stride of 1 comes back unchanged. Throws
// std::invalid_argument when the bytes are too few for the shape.
AlignmentWeights shifted(const AlignmentWeights& weights, int rows);

// Punctuation joined to its word: a leading mark that stands alone joins the
// word after it, a trailing mark (or a leading one written without a space
// before it) joins the word before it unless that word ends with a space.
std::vector<WhisperTimedWord> mergePunctuations(const std::vector<WhisperTimedWord>& words, std::string_view prepended,
                                         std::string_view appended);

// One timed token of a decoded segment.
struct TimedToken {
    std::int32_t id = 0;
    std::string text;
    float start = 0;
    float end = 0;
    float probability = 0;
};

// The words of a segment's tokens: text tokens (below `specialTokenBegin`)
// grouped into a word at each token that begins with white space, then
// `mergePunctuations` with the leading and trailing sets above. A word's
// probability is the mean of its tokens'.
std::vector<WhisperTimedWord> words(const std::vector<TimedToken>& tokens, std::int32_t specialTokenBegin);

}  // namespace PromptAlignedSegmentSeeker
}  // namespace auren
