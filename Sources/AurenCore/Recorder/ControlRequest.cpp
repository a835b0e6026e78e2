#include "AurenCore/Recorder/ControlRequest.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const ControlRequest& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["id"] = value.id;
    j["sessionID"] = value.sessionID;
    j["command"] = value.command;
    AurenJSON::encodeIfPresent(j, "label", value.label);
    j["createdAt"] = value.createdAt;
    AurenJSON::encodeIfPresent(j, "sentAtNanos", value.sentAtNanos);
    j["sender"] = value.sender;
}

void fromJSON(const JSONReader& reader, ControlRequest& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.id = reader.required<std::string>("id");
    value.sessionID = reader.required<std::string>("sessionID");
    value.command = reader.required<ControlCommand>("command");
    value.label = reader.optional<std::string>("label");
    value.createdAt = reader.required<Date>("createdAt");
    value.sentAtNanos = reader.optional<std::uint64_t>("sentAtNanos");
    value.sender = reader.required<std::string>("sender");
}

}  // namespace auren
