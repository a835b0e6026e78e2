#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const DiarizationEngineInfo& value) {
    j = json::object();
    j["engine"] = value.engine;
    j["engineVersion"] = value.engineVersion;
    j["models"] = value.models;
    j["embeddingModel"] = value.embeddingModel;
    j["embeddingDimension"] = value.embeddingDimension;
    j["configuration"] = value.configuration;
}

void fromJSON(const JSONReader& reader, DiarizationEngineInfo& value) {
    value.engine = reader.required<std::string>("engine");
    value.engineVersion = reader.required<std::string>("engineVersion");
    value.models = reader.required<std::vector<ModelDescriptor>>("models");
    value.embeddingModel = reader.required<EmbeddingModelID>("embeddingModel");
    value.embeddingDimension = reader.required<std::int64_t>("embeddingDimension");
    value.configuration = reader.required<std::map<std::string, std::string>>("configuration");
}

}  // namespace auren
