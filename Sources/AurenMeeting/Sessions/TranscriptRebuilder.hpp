#pragma once

#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// The rules of rebuilding a session's transcript from its journal and its
// saved audio. Pure.
namespace TranscriptRebuilder {

// The rebuilt list's order: start, then track (none as the empty text), then
// the given order.
std::vector<TranscriptSegment> ordered(std::vector<TranscriptSegment> segments);

// The list with every id unique: the first segment with an id keeps it, a
// later one gets a fresh UUID. Order and every other field stay.
std::vector<TranscriptSegment> uniqueIDs(std::vector<TranscriptSegment> segments);

}  // namespace TranscriptRebuilder

}  // namespace auren
