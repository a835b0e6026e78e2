#include "AurenStorage/Session/ArchiveEvent.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const ArchiveEvent& value) {
    j = json::object();
    j["sequence"] = value.sequence;
    j["at"] = value.at;
    j["kind"] = value.kind;
    j["details"] = json::object();
    for (const auto& [key, detail] : value.details) j["details"][key] = detail;
}

constexpr auto archiveEventReadFields = AUREN_JSON_FIELDS(ArchiveEvent, sequence, at, kind, details);

void fromJSON(const JSONReader& reader, ArchiveEvent& out) { JSONFields::decode(reader, out, archiveEventReadFields); }

void readJSONMembers(JSONMembers& members, ArchiveEvent& value) {
    JSONFields::offer(members, value, archiveEventReadFields);
}

}  // namespace auren
