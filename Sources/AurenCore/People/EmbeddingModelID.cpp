#include "AurenCore/People/EmbeddingModelID.hpp"

namespace auren {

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
