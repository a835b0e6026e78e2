#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto diarizationEngineInfoFields =
    AUREN_JSON_FIELDS(DiarizationEngineInfo, engine, engineVersion, models, embeddingModel, embeddingDimension,
        configuration);

void to_json(json& j, const DiarizationEngineInfo& value) { JSONFields::encode(j, value, diarizationEngineInfoFields); }

void fromJSON(const JSONReader& reader, DiarizationEngineInfo& out) {
    JSONFields::decode(reader, out, diarizationEngineInfoFields);
}

}  // namespace auren
