#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace auren {

// What a span is prompted with of the span decoded before it in its track,
// as whisper_full conditions each 30 s window on the text of the windows
// before it. Pure.
namespace WhisperPreviousText {

// The most prompt tokens a decode takes: whisper.cpp keeps the last half of
// the text context less one (223 of every Whisper model's 448) and drops
// the tokens before them.
inline constexpr std::size_t promptTokenLimit = 223;
// Below this mean log probability of its words a decode is one whisper.cpp
// would have decoded again at a higher temperature (its log probability
// threshold).
inline constexpr double lowestMeanLogProbability = -1.0;
// A decode whose last `repetitionTokens` tokens have less entropy than this
// (in nats) repeats itself: whisper.cpp's entropy threshold over its last 32
// tokens.
inline constexpr double lowestEntropy = 2.4;
inline constexpr std::size_t repetitionTokens = 32;

// Whether a decode may prompt the span after it: it kept words
// (`wordProbabilities`, one a word), their mean log probability is not
// below `lowestMeanLogProbability`, and when its text holds more than
// `repetitionTokens` tokens (`textTokens`), the entropy of the last of them
// is not below `lowestEntropy`. A decode that failed one of these (a
// hallucination, a phrase said over and over) would carry its failure into
// the next span.
bool carries(const std::vector<double>& wordProbabilities, const std::vector<std::int32_t>& textTokens);

// The previous text in `prompt` (the prompt of the span before): what
// follows `vocabulary` when the prompt begins with it; none when the prompt
// is the vocabulary alone, or none at all.
std::vector<std::int32_t> history(const std::optional<std::vector<std::int32_t>>& prompt,
                                  const std::optional<std::vector<std::int32_t>>& vocabulary);

// The timestamp token of `seconds` into a window whose start is
// `timestampBegin`: one a 0.02 s step, rounded, held to the window's 30 s.
std::int32_t timestampToken(std::int32_t timestampBegin, float seconds);

// The prompt of the next span: the vocabulary prompt's tokens if any, then
// as many of the last tokens of the previous decode (`written`: its text
// with the timestamps between its segments) as fit within
// `promptTokenLimit`; none when no previous token fits.
std::optional<std::vector<std::int32_t>> prompt(const std::optional<std::vector<std::int32_t>>& vocabulary,
                                                const std::vector<std::int32_t>& written);

}  // namespace WhisperPreviousText
}  // namespace auren
