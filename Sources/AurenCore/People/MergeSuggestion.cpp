/*
 * Maps a merge suggestion to and from JSON through one list of its fields.
 */
#include "AurenCore/People/MergeSuggestion.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto mergeSuggestionFields = AUREN_JSON_FIELDS(MergeSuggestion, speakerIDs, profileID);

AUREN_JSON_TREE_FUNCTIONS(MergeSuggestion, mergeSuggestionFields)

}  // namespace auren
