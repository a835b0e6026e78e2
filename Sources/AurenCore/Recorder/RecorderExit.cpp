#include "AurenCore/Recorder/RecorderExit.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto recorderExitFields =
    AUREN_JSON_FIELDS(RecorderExit, archiveStatus, reason, message, postprocessing, postprocessingMessage);

void to_json(json& j, const RecorderExit& value) { JSONFields::encode(j, value, recorderExitFields); }

void fromJSON(const JSONReader& reader, RecorderExit& out) { JSONFields::decode(reader, out, recorderExitFields); }

}  // namespace auren
