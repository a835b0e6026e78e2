#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"

namespace auren {

// The one word index space of the system: every word number of a WordRef, a
// WordSpan or a word fix counts positions in effectiveWords of its segment.
// Nothing is cached; callers ask again whenever they need the list.
namespace WordTiming {

// The segment's timed words as they are (nothing checked or repaired), or,
// for a segment without timed words, one estimated word per run of
// non-white-space characters of its text, the segment's time shared equally
// among them (at least 0.01 s each, so they may run past its end).
std::vector<EffectiveWord> effectiveWords(const TranscriptSegment& segment);

// The number of effectiveWords of the segment, without making them when it
// has timed words.
std::size_t effectiveWordCount(const TranscriptSegment& segment);

// One run of non-white-space characters and its place in UTF-16 code units.
struct Token {
    std::string text;
    std::int64_t utf16Offset = 0;
    std::int64_t utf16Length = 0;

    bool operator==(const Token&) const = default;
};

// The runs of characters between white-space characters (a character is
// white space when its first code point has the White_Space property), in
// text order.
std::vector<Token> whitespaceTokens(std::string_view text);

}  // namespace WordTiming

}  // namespace auren
