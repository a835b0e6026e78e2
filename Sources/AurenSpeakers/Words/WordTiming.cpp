/*
 * Gives a transcript segment its numbered words, whether or not it came with word times.
 * effectiveWords copies timed words when there are any, and otherwise cuts the text with
 * whitespaceTokens and spreads the segment's time over the pieces. effectiveWordCount branches on
 * the same condition, so it agrees with the length of that list.
 */
#include "AurenSpeakers/Words/WordTiming.hpp"

#include <optional>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::WordTiming {

std::vector<Token> whitespaceTokens(std::string_view text) {
    std::vector<Token> tokens;
    const TextOffsets offsets(text);
    // Character boundaries are code-point boundaries, so each has a UTF-16 place.
    const auto utf16At = [&](std::size_t byte) {
        return static_cast<std::int64_t>(offsets.utf16(UTF8Offset{byte}).value_or(UTF16Offset{}).value);
    };
    // The token being built. White space closes it, and the push after the loop closes one that
    // reaches the end of the text.
    std::optional<Token> run;
    Graphemes::forEach(text, [&](std::size_t start, std::size_t end) {
        const std::string_view character = text.substr(start, end - start);
        const auto first = Unicode::firstScalar(character);
        if (first && Unicode::isWhitespaceOrNewline(*first)) {
            if (run) tokens.push_back(std::move(*run));
            run.reset();
        } else {
            if (!run) run = Token{{}, utf16At(start), 0};
            run->text.append(character);
            // Measured afresh from the start of the run for each character. "ab  cd" gives "ab" at
            // 0 and "cd" at 4, both of length 2.
            run->utf16Length = utf16At(end) - run->utf16Offset;
        }
        return true;
    });
    if (run) tokens.push_back(std::move(*run));
    return tokens;
}

std::size_t effectiveWordCount(const TranscriptSegment& segment) {
    return segment.words.empty() ? effectiveWords(segment).size() : segment.words.size();
}

std::vector<EffectiveWord> effectiveWords(const TranscriptSegment& segment) {
    std::vector<EffectiveWord> words;
    if (!segment.words.empty()) {
        words.reserve(segment.words.size());
        for (const auto& word : segment.words) {
            words.push_back(EffectiveWord{word.text, word.start, word.end, word.utf16Offset, word.utf16Length, false});
        }
        return words;
    }
    auto tokens = whitespaceTokens(segment.text);
    if (tokens.empty()) return words;
    const double count = static_cast<double>(tokens.size());
    double span = segment.end - segment.start;
    // Three words in a segment of no length, or a reversed one, share 0.03 s.
    const double minimum = count * 0.01;
    if (span <= minimum) span = minimum;  // a span that is not a number stays so
    const double step = span / count;
    words.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const double index = static_cast<double>(i);
        // A word's end and the next word's start come from the same expression, so they meet
        // exactly. Four words over 10 s to 12 s have a step of 0.5, and the second runs from 10.5
        // to 11.
        words.push_back(EffectiveWord{std::move(tokens[i].text), segment.start + step * index,
                                      segment.start + step * (index + 1), tokens[i].utf16Offset,
                                      tokens[i].utf16Length, true});
    }
    return words;
}

}  // namespace auren::WordTiming
