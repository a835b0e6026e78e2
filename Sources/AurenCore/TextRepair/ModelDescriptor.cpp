#include "AurenCore/TextRepair/ModelDescriptor.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const ModelDescriptor& value) {
    j = json::object();
    j["id"] = value.id;
    j["revision"] = value.revision;
    j["sha256"] = value.sha256;
}

void fromJSON(const JSONReader& reader, ModelDescriptor& value) {
    value.id = reader.required<std::string>("id");
    value.revision = reader.required<std::string>("revision");
    value.sha256 = reader.required<std::string>("sha256");
}

}  // namespace auren
