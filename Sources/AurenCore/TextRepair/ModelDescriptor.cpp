#include "AurenCore/TextRepair/ModelDescriptor.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto modelDescriptorFields = AUREN_JSON_FIELDS(ModelDescriptor, id, revision, sha256);

void to_json(json& j, const ModelDescriptor& value) { JSONFields::encode(j, value, modelDescriptorFields); }

void fromJSON(const JSONReader& reader, ModelDescriptor& out) {
    JSONFields::decode(reader, out, modelDescriptorFields);
}

}  // namespace auren
