#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto voiceDescriptorFields = AUREN_JSON_FIELDS(VoiceDescriptor, id, name, language, quality, novelty, personal);

void to_json(nlohmann::json& j, const VoiceDescriptor& value) { JSONFields::encode(j, value, voiceDescriptorFields); }

void fromJSON(const JSONReader& reader, VoiceDescriptor& value) {
    JSONFields::decode(reader, value, voiceDescriptorFields);
}

}  // namespace auren
