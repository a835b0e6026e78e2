/*
 * Defines WordRef's JSON conversions from one table naming its segment id and word index.
 */
#include "AurenCore/Speakers/WordRef.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto wordRefFields = AUREN_JSON_FIELDS(WordRef, segmentID, word);

AUREN_JSON_TREE_FUNCTIONS(WordRef, wordRefFields)

}  // namespace auren
