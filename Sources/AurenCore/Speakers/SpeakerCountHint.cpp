/*
 * Codes the count hint as JSON from one field list, without comparing its numbers with each other.
 */
#include "AurenCore/Speakers/SpeakerCountHint.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto speakerCountHintFields = AUREN_JSON_FIELDS(SpeakerCountHint, minimum, maximum, exactly);

AUREN_JSON_TREE_FUNCTIONS(SpeakerCountHint, speakerCountHintFields)

}  // namespace auren
