#include "AurenCore/Speakers/SpeakerHead.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SpeakerHead& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["runID"] = value.runID;
    j["updatedAt"] = value.updatedAt;
}

void fromJSON(const JSONReader& reader, SpeakerHead& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.runID = reader.required<std::string>("runID");
    value.updatedAt = reader.required<Date>("updatedAt");
}

}  // namespace auren
