#include "AurenStorage/Session/SessionManifest.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto sessionManifestFields =
    AUREN_JSON_FIELDS(SessionManifest, schemaVersion, id, name, createdAt, source, locale, backend, status, chunks);

void to_json(json& j, const SessionManifest& value) { JSONFields::encode(j, value, sessionManifestFields); }

void writeJSON(JSONWriter& writer, const SessionManifest& value) {
    JSONFields::write<sessionManifestFields>(writer, value);
}

void fromJSON(const JSONReader& reader, SessionManifest& out) {
    JSONFields::decode(reader, out, sessionManifestFields);
}

void readJSONMembers(JSONMembers& members, SessionManifest& value) {
    JSONFields::offer(members, value, sessionManifestFields);
}

}  // namespace auren
