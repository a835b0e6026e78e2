#include "AurenCore/Recorder/RecorderWarning.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const RecorderWarning& value) {
    j = json::object();
    j["code"] = value.code;
    j["message"] = value.message;
    j["since"] = value.since;
}

void fromJSON(const JSONReader& reader, RecorderWarning& value) {
    value.code = reader.required<RecorderWarningCode>("code");
    value.message = reader.required<std::string>("message");
    value.since = reader.required<Date>("since");
}

}  // namespace auren
