#pragma once

// Internal to the live hints: a live correction divided over the segments a
// final transcript cut its words into, and the tests applying corrections
// share. For the live hint operations' own .cpp files and their tests only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsMatch.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"

namespace auren::LiveHints {

// The transcript with `replacement` put over a match of two or more parts:
// the replacement and the heard text (`provenance`) divided by the parts'
// token counts, each part's piece replacing (or, `markingOnly`, marking as a
// live correction) the characters `matchedText` occupies there, and the
// heard words of a part left empty carried into a neighbour's fix. Nothing
// when the match has fewer than two parts, its places cannot be made, any
// part holds a review edit or revert, or (marking only) a part does not show
// its piece; then no segment changes.
std::optional<Transcript> applyingAcrossSegments(const Match& match, std::string_view replacement,
                                                 std::string_view matchedText, std::string_view provenance,
                                                 const Transcript& transcript, bool markingOnly);

// The white-space separated words of `text` in one piece per weight, shares
// of its words with a token in proportion to the weights (each piece at
// least one when there are enough), words without a token staying with the
// word before them. Empty without weights or with a weight below 1.
std::vector<std::string> divided(std::string_view text, const std::vector<std::int64_t>& weights);

// Whether a review edit or review revert mark of the working copy overlaps
// `range`.
bool overlapsReviewEdit(const HalfOpenRange& range, const WordFixes::Working& working);

// How many of the segment's effective words, placed inside its text and not
// empty, overlap `range`.
std::int64_t wordsTouched(const HalfOpenRange& range, const TranscriptSegment& segment);

}  // namespace auren::LiveHints
