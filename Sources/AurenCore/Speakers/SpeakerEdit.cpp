#include "AurenCore/Speakers/SpeakerEdit.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SpeakerEdit& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["id"] = value.id;
    j["baseRunID"] = value.baseRunID;
    j["at"] = value.at;
    j["source"] = value.source;
    j["action"] = value.action;
    AurenJSON::encodeIfPresent(j, "expected", value.expected);
    AurenJSON::encodeIfPresent(j, "batchID", value.batchID);
}

void fromJSON(const JSONReader& reader, SpeakerEdit& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.id = reader.required<std::string>("id");
    value.baseRunID = reader.required<std::string>("baseRunID");
    value.at = reader.required<Date>("at");
    value.source = reader.required<std::string>("source");
    value.action = reader.required<SpeakerEditAction>("action");
    value.expected = reader.optional<std::string>("expected");
    value.batchID = reader.optional<std::string>("batchID");
}

}  // namespace auren
