#include "AurenSpeakers/Voices/TurnRef.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto turnRefFields = AUREN_JSON_FIELDS(TurnRef, id, start, end);

void to_json(nlohmann::json& j, const TurnRef& value) { JSONFields::encode(j, value, turnRefFields); }

void fromJSON(const JSONReader& reader, TurnRef& out) { JSONFields::decode(reader, out, turnRefFields); }

}  // namespace auren
