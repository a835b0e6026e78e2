#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscribedLabel.hpp"
#include "AurenCore/TextRepair/DeepTranscribedWord.hpp"
#include "AurenWhisper/WhisperSegment.hpp"

namespace auren {

// Reading the engine's segments: their words, their word counts, the
// speaker labels the prompt may have put in them and their end at the edge
// of a span. Pure.
namespace WhisperSegments {

// The text without "<|…|>" markers, trimmed of white space.
std::string withoutSpecialTokens(std::string_view text);

// The words with at least one text token (below `specialTokenBegin`) whose
// trimmed text is not a "<|…|>" marker, in order.
std::vector<WhisperTimedWord> textWords(const WhisperSegment& segment, std::int32_t specialTokenBegin);

// The words of all segments: the timed words of a segment that has them,
// else the space-separated pieces of its text.
std::int64_t wordCount(const WhisperResults& results);

// One word list per segment: its text words, or, without any, the pieces of
// its text each spanning the whole segment.
std::vector<std::vector<DeepTranscribedWord>> segmentWords(const WhisperResults& results,
                                                           std::int32_t specialTokenBegin);

// The words of speaker labels in `results` that `other` (the same span
// decoded the other way) does not confirm by hearing their names.
std::int64_t labelWordCount(const WhisperResults& results, const WhisperResults& other, std::int32_t specialTokenBegin,
                            const DeepTranscribedLabel::WordSet& promptWords);

// The segment cut at the end of its span (`chunkSeconds` long). A segment
// that starts before the end and ends after it keeps all its words, their
// times squeezed linearly from its start onto the span. Otherwise words
// that start after the end go, with a word that starts within 0.25 s of
// the end and runs past it; the rest end by the end. None when nothing is
// left.
std::optional<WhisperSegment> clipped(const WhisperSegment& segment, float chunkSeconds,
                                      std::int32_t specialTokenBegin);

}  // namespace WhisperSegments
}  // namespace auren
