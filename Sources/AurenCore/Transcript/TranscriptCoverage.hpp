#pragma once

#include <optional>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// Joins the live segments of a track that fell behind with the segments
// replayed from its saved audio, so that every word occurs once: live words
// that start before the coverage end, replayed words from it on. Pure.
namespace TranscriptCoverage {

// Where the live segments stop being trusted: their latest finite end, but
// never past `behindFrom` (when finite); never below 0.
double coverageEnd(const std::vector<TranscriptSegment>& live, std::optional<double> behindFrom);

// The live segments cut before `coverageEnd` and the replayed ones cut from
// it, sorted by start, then track (none first), then live before replayed.
std::vector<TranscriptSegment> merge(const std::vector<TranscriptSegment>& live,
                                     const std::vector<TranscriptSegment>& replayed, double coverageEnd);

// The segments sorted by start, then track (none first, as the empty text),
// then their place in the list: a stable total order. A start that is not a
// number sorts last.
std::vector<TranscriptSegment> inTimeOrder(std::vector<TranscriptSegment> segments);

// How far past the coverage end a track's audio may run and still count as
// covered.
inline constexpr double coverageSlack = 0.05;

// Whether audio ending at `end` runs more than `coverageSlack` past
// `coverageEnd`: the one comparison every caller deciding whether audio is
// left untranscribed makes. False when either is not a number.
inline bool runsPastCoverage(double end, double coverageEnd) { return end > coverageEnd + coverageSlack; }

// The segment cut to its words that start before `time`; unchanged when all
// do, nothing when none does.
std::optional<TranscriptSegment> prefix(const TranscriptSegment& segment, double time);
// The segment cut to its words that start at or after `time` (with a new
// id); unchanged when all do, nothing when none does.
std::optional<TranscriptSegment> suffix(const TranscriptSegment& segment, double time);

}  // namespace TranscriptCoverage

}  // namespace auren
