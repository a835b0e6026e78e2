#pragma once

#include <vector>

#include "AurenSpeakers/Diarization/SecondsRange.hpp"

namespace auren {

// Merging time ranges.
namespace Intervals {

// The union of the ranges, sorted and disjoint: ranges that are empty,
// reversed or have a time that is not a number are left out, and ranges that
// overlap or only touch merge into one. ((3, 4), (1, 2), (2, 3)) gives
// ((1, 4)).
std::vector<SecondsRange> unionOf(std::vector<SecondsRange> ranges);

// The total length of unionOf(ranges): time covered, overlaps counted once.
double coveredSeconds(std::vector<SecondsRange> ranges);

}  // namespace Intervals

}  // namespace auren
