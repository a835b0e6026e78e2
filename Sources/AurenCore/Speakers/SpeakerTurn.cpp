/*
 * One field list serves the JSON writer, the tree reader and the event reader of a turn, keeping
 * their members the same.
 */
#include "AurenCore/Speakers/SpeakerTurn.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"

namespace auren {

constexpr auto speakerTurnFields =
    AUREN_JSON_FIELDS(SpeakerTurn, id, track, start, end, speakerID, clusterID, spans, overlap, otherClusters,
        assignmentScore, timing);

AUREN_JSON_FIELD_FUNCTIONS(SpeakerTurn, speakerTurnFields)

}  // namespace auren
