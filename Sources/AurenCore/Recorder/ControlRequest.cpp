#include "AurenCore/Recorder/ControlRequest.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto controlRequestFields =
    AUREN_JSON_FIELDS(ControlRequest, schemaVersion, id, sessionID, command, label, createdAt, sentAtNanos, sender);

void to_json(json& j, const ControlRequest& value) { JSONFields::encode(j, value, controlRequestFields); }

void fromJSON(const JSONReader& reader, ControlRequest& out) { JSONFields::decode(reader, out, controlRequestFields); }

}  // namespace auren
