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

void writeJSON(JSONWriter& writer, const SessionManifest& value) {
    writer.beginObject();
    writeMember(writer, "backend", value.backend);
    writeMember(writer, "chunks", value.chunks);
    writeMember(writer, "createdAt", value.createdAt);
    writeMember(writer, "id", value.id);
    writeMember(writer, "locale", value.locale);
    writeMember(writer, "name", value.name);
    writeMember(writer, "schemaVersion", value.schemaVersion);
    writeMember(writer, "source", value.source);
    writeMember(writer, "status", value.status);
    writer.endObject();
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

void readJSONMembers(JSONMembers& members, SessionManifest& value) {
    members.required("schemaVersion", value.schemaVersion);
    members.required("id", value.id);
    members.required("name", value.name);
    members.required("createdAt", value.createdAt);
    members.required("source", value.source);
    members.required("locale", value.locale);
    members.required("backend", value.backend);
    members.required("status", value.status);
    members.required("chunks", value.chunks);
}

}  // namespace auren
