#include "AurenCore/PostProcessing/StageOutcome.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto stageOutcomeFields = AUREN_JSON_FIELDS(StageOutcome, stage, result, message, seconds);

void to_json(json& j, const StageOutcome& value) { JSONFields::encode(j, value, stageOutcomeFields); }

void fromJSON(const JSONReader& reader, StageOutcome& out) { JSONFields::decode(reader, out, stageOutcomeFields); }

}  // namespace auren
