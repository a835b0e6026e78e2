/*
 * Codes a track's policy and findings as JSON; nested segments and clusters use their own coding.
 */
#include "AurenCore/Speakers/TrackDiarization.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto trackDiarizationFields = AUREN_JSON_FIELDS(TrackDiarization, track, policy, segments, clusters);

AUREN_JSON_TREE_FUNCTIONS(TrackDiarization, trackDiarizationFields)

}  // namespace auren
