/*
 * Codes a session speaker as JSON from one field list; the nested provenance has its own coding.
 */
#include "AurenCore/Speakers/SessionSpeaker.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto sessionSpeakerFields =
    AUREN_JSON_FIELDS(SessionSpeaker, id, ordinal, displayName, profileID, provenance, clusterIDs);

AUREN_JSON_TREE_FUNCTIONS(SessionSpeaker, sessionSpeakerFields)

}  // namespace auren
