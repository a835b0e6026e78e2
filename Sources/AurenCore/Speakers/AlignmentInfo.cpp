#include "AurenCore/Speakers/AlignmentInfo.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto alignmentInfoFields = AUREN_JSON_FIELDS(AlignmentInfo, version, parameters, trackOffsets);

void to_json(json& j, const AlignmentInfo& value) { JSONFields::encode(j, value, alignmentInfoFields); }

void fromJSON(const JSONReader& reader, AlignmentInfo& out) { JSONFields::decode(reader, out, alignmentInfoFields); }

}  // namespace auren
