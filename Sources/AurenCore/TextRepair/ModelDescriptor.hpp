#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One set of model files an engine loaded, pinned by revision and digest.
struct ModelDescriptor {
    std::string id;
    std::string revision;
    std::string sha256;

    bool operator==(const ModelDescriptor&) const = default;
};

void to_json(nlohmann::json& j, const ModelDescriptor& value);
void fromJSON(const JSONReader& reader, ModelDescriptor& value);

}  // namespace auren
