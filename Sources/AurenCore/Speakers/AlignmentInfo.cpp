#include "AurenCore/Speakers/AlignmentInfo.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const AlignmentInfo& value) {
    j = json::object();
    j["version"] = value.version;
    j["parameters"] = value.parameters;
    j["trackOffsets"] = value.trackOffsets;
}

void fromJSON(const JSONReader& reader, AlignmentInfo& value) {
    value.version = reader.required<std::int64_t>("version");
    value.parameters = reader.required<AlignmentParameters>("parameters");
    value.trackOffsets = reader.required<std::map<std::string, double>>("trackOffsets");
}

}  // namespace auren
