/*
 * Codes the record naming the current run as JSON, from one field list.
 */
#include "AurenCore/Speakers/SpeakerHead.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto speakerHeadFields = AUREN_JSON_FIELDS(SpeakerHead, schemaVersion, runID, updatedAt);

AUREN_JSON_TREE_FUNCTIONS(SpeakerHead, speakerHeadFields)

}  // namespace auren
