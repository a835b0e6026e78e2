/*
 * Names the members of a track's status in one list, from which its JSON functions are made.
 */
#include "AurenCore/Recorder/TrackStatus.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto trackStatusFields =
    AUREN_JSON_FIELDS(TrackStatus, track, transcription, lastFrameSeconds, lastFinalizedSeconds, sampleRate, channels,
        stalled, backlogSeconds);

AUREN_JSON_TREE_FUNCTIONS(TrackStatus, trackStatusFields)

}  // namespace auren
