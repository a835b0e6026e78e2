/*
 * Works out how many weight rows a prompt takes, moves the remaining rows to the top, and builds
 * words from timed tokens. `promptRows` yields a count of the kind `shifted` takes as `rows`.
 * Separately, `words` groups tokens by leading white space, averages their probabilities and
 * passes the groups to `mergePunctuations`, which joins marks forwards in one pass and backwards
 * in a second. Inputs are left untouched and results are new values.
 */
#include "AurenWhisper/PromptAlignedSegmentSeeker.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace auren::PromptAlignedSegmentSeeker {

namespace {

// Line breaks are not blanks here, although `std::isspace` in `words` does count them.
bool seekerIsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The result points into the caller's text and is valid only while that text lives unchanged.
std::string_view seekerTrimmed(std::string_view text) {
    while (!text.empty() && seekerIsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && seekerIsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The byte length of the UTF-8 sequence that `lead` begins.
std::size_t seekerSequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte counts as one byte, so the length is never 0.
    return 1;
}

// Whether `text` is exactly one character and that character is in `set`.
bool seekerIsOneOf(std::string_view text, std::string_view set) {
    // The length check matters because the search is for a substring: without it "([" would be
    // found in a set that lists the two marks side by side.
    if (text.empty() || seekerSequenceLength(static_cast<unsigned char>(text.front())) != text.size()) return false;
    return set.find(text) != std::string_view::npos;
}

bool seekerStartsBlank(const std::string& text) { return !text.empty() && seekerIsBlank(text.front()); }

}  // namespace

int promptRows(const std::optional<std::vector<std::int32_t>>& promptTokens, std::int32_t specialTokenBegin) {
    if (!promptTokens || promptTokens->empty()) return 0;
    // This gives 224 / 2 - 1 = 111. A prompt of 120 text tokens therefore takes 111 + 1 = 112
    // rows.
    const std::size_t keep = maxTokenContext / 2 - 1;
    const std::size_t count = std::min(keep, promptTokens->size());
    const auto text = std::count_if(promptTokens->end() - static_cast<std::ptrdiff_t>(count), promptTokens->end(),
                                    [&](std::int32_t token) { return token < specialTokenBegin; });
    return text == 0 ? 0 : static_cast<int>(text) + 1;
}

AlignmentWeights shifted(const AlignmentWeights& weights, int rows) {
    if (weights.shape.size() != 2 || weights.strides.size() != 2 || weights.strides[1] != 1 ||
        weights.type == AlignmentWeights::Type::int32)
        return weights;
    const std::size_t rowCount = weights.shape[0];
    const std::size_t columns = weights.shape[1];
    const std::size_t stride = weights.strides[0];
    const std::size_t width = AlignmentWeights::elementSize(weights.type);
    // The last row needs only its columns, not a full stride. For 3 rows of 4 float32 columns with
    // a stride of 6, that is (2 * 6 + 4) * 4 = 64 bytes.
    if (rowCount > 0 && columns > 0 && ((rowCount - 1) * stride + columns) * width > weights.bytes.size())
        throw std::invalid_argument("The alignment weights are smaller than their shape.");
    AlignmentWeights result = weights;
    // Zero-filling first leaves the freed rows at the end, and any padding between rows, at zero.
    result.bytes.assign(rowCount * stride * width, std::byte{0});
    const std::size_t dropped = rows < 0 ? 0 : static_cast<std::size_t>(rows);
    // Adding `dropped` to the row avoids an unsigned subtraction that would wrap when more rows
    // are dropped than exist; in that case nothing is copied and every row is zero. Dropping 1 of
    // 3 moves rows 1 and 2 to 0 and 1.
    for (std::size_t row = 0; row + dropped < rowCount; ++row)
        std::memcpy(result.bytes.data() + row * stride * width, weights.bytes.data() + (row + dropped) * stride * width,
                    columns * width);
    return result;
}

std::vector<WhisperTimedWord> mergePunctuations(const std::vector<WhisperTimedWord>& words, std::string_view prepended,
                                         std::string_view appended) {
    if (words.empty()) return words;
    std::vector<WhisperTimedWord> joinedAfter;
    for (std::size_t i = 0; i < words.size();) {
        const WhisperTimedWord& word = words[i];
        // The mark must open a new word, as in " (" followed by "hello"; the first word is excused
        // from the leading blank because nothing stands before it.
        const bool joins = i + 1 < words.size() && (i == 0 || seekerStartsBlank(word.text)) &&
                           seekerIsOneOf(seekerTrimmed(word.text), prepended) && !seekerStartsBlank(words[i + 1].text);
        if (!joins) {
            joinedAfter.push_back(word);
            ++i;
            continue;
        }
        const WhisperTimedWord& next = words[i + 1];
        WhisperTimedWord merged;
        merged.text = word.text + next.text;
        merged.tokens = word.tokens;
        merged.tokens.insert(merged.tokens.end(), next.tokens.begin(), next.tokens.end());
        merged.start = std::min(word.start, next.start);
        merged.end = std::max(word.end, next.end);
        // The mark's own probability is dropped, so punctuation does not alter the word's score;
        // the backward pass likewise leaves it alone.
        merged.probability = next.probability;
        joinedAfter.push_back(std::move(merged));
        i += 2;
    }
    std::vector<WhisperTimedWord> result;
    for (WhisperTimedWord& word : joinedAfter) {
        const std::string_view trimmed = seekerTrimmed(word.text);
        const bool candidate = seekerIsOneOf(trimmed, appended) ||
                               (!seekerStartsBlank(word.text) && seekerIsOneOf(trimmed, prepended));
        if (candidate && !result.empty() && !result.back().text.ends_with(' ')) {
            WhisperTimedWord& before = result.back();
            // The mark's own blanks go, so "Hello" and " ," become "Hello,".
            before.text += trimmed;
            before.tokens.insert(before.tokens.end(), word.tokens.begin(), word.tokens.end());
            before.end = std::max(before.end, word.end);
            continue;
        }
        result.push_back(std::move(word));
    }
    return result;
}

std::vector<WhisperTimedWord> words(const std::vector<TimedToken>& tokens, std::int32_t specialTokenBegin) {
    std::vector<WhisperTimedWord> grouped;
    std::vector<std::size_t> tokenCounts;
    for (const TimedToken& token : tokens) {
        // Special tokens are skipped entirely, so they neither split a word nor affect its times.
        if (token.id >= specialTokenBegin) continue;
        // The first text token opens a word even without white space. The cast is needed because
        // `std::isspace` is undefined for negative char values, which UTF-8 bytes can be.
        if (grouped.empty() || (!token.text.empty() && std::isspace(static_cast<unsigned char>(token.text.front())))) {
            grouped.push_back(WhisperTimedWord{"", {}, token.start, token.end, 0});
            tokenCounts.push_back(0);
        }
        WhisperTimedWord& word = grouped.back();
        word.text += token.text;
        word.tokens.push_back(token.id);
        word.end = std::max(word.end, token.end);
        word.probability += token.probability;
        ++tokenCounts.back();
    }
    // Each group was opened by a token that was then counted, so the divisor is at least 1. This
    // must precede the merge, which changes the number of words and would break the pairing with
    // `tokenCounts`. Tokens of 0.75 and 0.25 give 0.5.
    for (std::size_t index = 0; index < grouped.size(); ++index)
        grouped[index].probability /= static_cast<float>(tokenCounts[index]);
    return mergePunctuations(grouped, leadingPunctuation, trailingPunctuation);
}

}  // namespace auren::PromptAlignedSegmentSeeker
