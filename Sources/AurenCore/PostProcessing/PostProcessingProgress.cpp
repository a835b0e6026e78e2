#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto postProcessingProgressFields =
    AUREN_JSON_FIELDS(PostProcessingProgress, stage, track, fraction, message);

void to_json(json& j, const PostProcessingProgress& value) {
    JSONFields::encode(j, value, postProcessingProgressFields);
}

void fromJSON(const JSONReader& reader, PostProcessingProgress& out) {
    JSONFields::decode(reader, out, postProcessingProgressFields);
}

}  // namespace auren
