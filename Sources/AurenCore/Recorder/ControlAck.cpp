#include "AurenCore/Recorder/ControlAck.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto controlAckFields = AUREN_JSON_FIELDS(ControlAck, id, command, result, message, handledAt);

void to_json(json& j, const ControlAck& value) { JSONFields::encode(j, value, controlAckFields); }

void fromJSON(const JSONReader& reader, ControlAck& out) { JSONFields::decode(reader, out, controlAckFields); }

}  // namespace auren
