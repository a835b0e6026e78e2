/*
 * Lists the fields of a speaker match for JSON, so the match carries its tier along.
 */
#include "AurenCore/People/SpeakerMatch.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto speakerMatchFields = AUREN_JSON_FIELDS(SpeakerMatch, speakerID, profileID, profileName, distance, tier);

AUREN_JSON_TREE_FUNCTIONS(SpeakerMatch, speakerMatchFields)

}  // namespace auren
