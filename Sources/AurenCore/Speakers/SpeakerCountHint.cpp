#include "AurenCore/Speakers/SpeakerCountHint.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SpeakerCountHint& value) {
    j = json::object();
    AurenJSON::encodeIfPresent(j, "minimum", value.minimum);
    AurenJSON::encodeIfPresent(j, "maximum", value.maximum);
    AurenJSON::encodeIfPresent(j, "exactly", value.exactly);
}

void fromJSON(const JSONReader& reader, SpeakerCountHint& value) {
    value.minimum = reader.optional<std::int64_t>("minimum");
    value.maximum = reader.optional<std::int64_t>("maximum");
    value.exactly = reader.optional<std::int64_t>("exactly");
}

}  // namespace auren
