#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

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
        const std::size_t h = std::hash<std::string>{}(model.id);
        return h ^ (std::hash<std::string>{}(model.revision) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
