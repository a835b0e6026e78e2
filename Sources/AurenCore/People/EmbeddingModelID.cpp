#include "AurenCore/People/EmbeddingModelID.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const EmbeddingModelID& value) {
    j = json::object();
    j["id"] = value.id;
    j["revision"] = value.revision;
}

void fromJSON(const JSONReader& reader, EmbeddingModelID& value) {
    value.id = reader.required<std::string>("id");
    value.revision = reader.required<std::string>("revision");
}

}  // namespace auren
