#include "AurenCore/Recorder/ControlAck.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const ControlAck& value) {
    j = json::object();
    j["id"] = value.id;
    j["command"] = value.command;
    j["result"] = value.result;
    AurenJSON::encodeIfPresent(j, "message", value.message);
    j["handledAt"] = value.handledAt;
}

void fromJSON(const JSONReader& reader, ControlAck& value) {
    value.id = reader.required<std::string>("id");
    value.command = reader.required<ControlCommand>("command");
    value.result = reader.required<ControlResult>("result");
    value.message = reader.optional<std::string>("message");
    value.handledAt = reader.required<Date>("handledAt");
}

}  // namespace auren
