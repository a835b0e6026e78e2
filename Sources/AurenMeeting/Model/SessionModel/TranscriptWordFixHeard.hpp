#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "AurenCore/Transcript/TranscriptWordFix.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"

namespace auren {

// What a fix says was heard, read back against words and text. Positions are
// a segment's effective words and UTF-16 code units of its text.

// How many words were heard under the fix: its recorded count, or the words
// of its heard text. Nothing when that is not between 1 and `within`, or when
// the recorded count exceeds the UTF-16 length of the heard text.
std::optional<std::int64_t> heardWordCount(const TranscriptWordFix& fix, std::int64_t within);

// True when the fix's heard text (exactly, case counted) stands in `units`
// from inside the first word of `range` to inside its last word, without
// reaching into the words beside the range. False for empty heard text, an
// empty range, a range past the words, or words outside the text.
bool heardFits(const TranscriptWordFix& fix, std::span<const EffectiveWord> words, HalfOpenRange range,
               std::u16string_view units);
bool heardFits(const TranscriptWordFix& fix, const std::vector<EffectiveWord>& words, HalfOpenRange range,
               std::u16string_view units);

}  // namespace auren
