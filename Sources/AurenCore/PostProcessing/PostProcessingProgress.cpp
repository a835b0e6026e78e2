/*
 * Gives one field list to both the whole-value JSON functions and `readJSONMembers`, so a field
 * added to the list reaches both ways of reading.
 */
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto postProcessingProgressFields =
    AUREN_JSON_FIELDS(PostProcessingProgress, stage, track, fraction, message);

AUREN_JSON_TREE_FUNCTIONS(PostProcessingProgress, postProcessingProgressFields)

void readJSONMembers(JSONMembers& members, PostProcessingProgress& value) {
    JSONFields::offer(members, value, postProcessingProgressFields);
}

}  // namespace auren
