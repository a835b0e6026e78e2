#pragma once

#include <string>

#include "AurenCore/Speakers/DiarizerOutput.hpp"
#include "AurenCore/Speakers/TrackDiarization.hpp"

namespace auren {

// A diarizer's raw output for one audio track, cleaned into the track's
// diarization. Pure; any output, the empty one included, gives a well-formed
// result.
namespace DiarizationNormalizer {

// Segments shorter than 50 ms (less a nanosecond) or with a time that is not
// finite are left out; the others become segments of the cluster
// "<track>:<label>", times unchanged, ordered by start, then cluster id, then
// end (a stable sort). Each counts the other clusters whose segments overlap
// it by more than a nanosecond; segments of one cluster stay apart and never
// count for each other. One summary per cluster, in cluster id order, with
// the length of the union of its segments. The policy is `diarized`.
TrackDiarization normalize(const DiarizerOutput& output, const std::string& track);

}  // namespace DiarizationNormalizer

}  // namespace auren
