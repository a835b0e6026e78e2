#include "AurenStorage/Session/ArchiveEvent.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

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

void fromJSON(const JSONReader& reader, ArchiveEvent& value) {
    value.sequence = reader.required<std::int64_t>("sequence");
    value.at = reader.required<Date>("at");
    value.kind = reader.required<std::string>("kind");
    value.details = reader.required<std::map<std::string, std::string>>("details");
}

void readJSONMembers(JSONMembers& members, ArchiveEvent& value) {
    members.required("sequence", value.sequence);
    members.required("at", value.at);
    members.required("kind", value.kind);
    members.required("details", value.details);
}

}  // namespace auren
