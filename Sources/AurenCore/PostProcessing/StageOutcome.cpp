/*
 * Lists the StageOutcome members once, in a table shared by the JSON tree functions and by the
 * reader that is offered members.
 */
#include "AurenCore/PostProcessing/StageOutcome.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto stageOutcomeFields = AUREN_JSON_FIELDS(StageOutcome, stage, result, message, seconds);

AUREN_JSON_TREE_FUNCTIONS(StageOutcome, stageOutcomeFields)

void readJSONMembers(JSONMembers& members, StageOutcome& value) {
    JSONFields::offer(members, value, stageOutcomeFields);
}

}  // namespace auren
