/*
 * Defines the JSON conversion of TurnRef from one list of its three fields.
 */
#include "AurenSpeakers/Voices/TurnRef.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto turnRefFields = AUREN_JSON_FIELDS(TurnRef, id, start, end);

AUREN_JSON_TREE_FUNCTIONS(TurnRef, turnRefFields)

}  // namespace auren
