#include "AurenCore/Recorder/RecorderWarning.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto recorderWarningFields = AUREN_JSON_FIELDS(RecorderWarning, code, message, since);

void to_json(json& j, const RecorderWarning& value) { JSONFields::encode(j, value, recorderWarningFields); }

void fromJSON(const JSONReader& reader, RecorderWarning& out) {
    JSONFields::decode(reader, out, recorderWarningFields);
}

}  // namespace auren
