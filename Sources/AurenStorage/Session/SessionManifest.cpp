#include "AurenStorage/Session/SessionManifest.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SessionManifest& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["id"] = value.id;
    j["name"] = value.name;
    j["createdAt"] = value.createdAt;
    j["source"] = value.source;
    j["locale"] = value.locale;
    j["backend"] = value.backend;
    j["status"] = value.status;
    j["chunks"] = value.chunks;
}

void fromJSON(const JSONReader& reader, SessionManifest& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.id = reader.required<std::string>("id");
    value.name = reader.required<std::string>("name");
    value.createdAt = reader.required<Date>("createdAt");
    value.source = reader.required<AudioSource>("source");
    value.locale = reader.required<std::string>("locale");
    value.backend = reader.required<SpeechBackend>("backend");
    value.status = reader.required<std::string>("status");
    value.chunks = reader.required<std::vector<AudioChunkRecord>>("chunks");
}

}  // namespace auren
