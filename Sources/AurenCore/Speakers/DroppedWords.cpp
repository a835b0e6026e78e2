/*
 * Defines the JSON coding of a dropped word group from a single field list.
 */
#include "AurenCore/Speakers/DroppedWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto droppedWordsFields = AUREN_JSON_FIELDS(DroppedWords, spans, reason);

AUREN_JSON_TREE_FUNCTIONS(DroppedWords, droppedWordsFields)

}  // namespace auren
