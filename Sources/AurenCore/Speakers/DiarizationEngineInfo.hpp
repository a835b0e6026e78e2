#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/TextRepair/ModelDescriptor.hpp"

namespace auren {

// A diarization engine's description of itself, stored with each run.
struct DiarizationEngineInfo {
    std::string engine;
    std::string engineVersion;
    std::vector<ModelDescriptor> models;
    EmbeddingModelID embeddingModel;
    std::int64_t embeddingDimension = 0;
    std::map<std::string, std::string> configuration;  // effective settings, as text

    bool operator==(const DiarizationEngineInfo&) const = default;
};

void to_json(nlohmann::json& j, const DiarizationEngineInfo& value);
void fromJSON(const JSONReader& reader, DiarizationEngineInfo& value);

}  // namespace auren
