#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

#include "AurenCore/Base/HashCombine.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The identity of the embedding model behind a set of voice vectors.
// Vectors of different models are never compared or mixed.
struct EmbeddingModelID {
    std::string id;
    std::string revision;

    bool operator==(const EmbeddingModelID&) const = default;
    auto operator<=>(const EmbeddingModelID&) const = default;
};

void to_json(nlohmann::json& j, const EmbeddingModelID& value);
void fromJSON(const JSONReader& reader, EmbeddingModelID& value);

}  // namespace auren

template <>
struct std::hash<auren::EmbeddingModelID> {
    std::size_t operator()(const auren::EmbeddingModelID& model) const noexcept {
        return auren::hashCombine(std::hash<std::string>{}(model.id), std::hash<std::string>{}(model.revision));
    }
};
