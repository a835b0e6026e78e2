#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

void to_json(nlohmann::json& j, const VoiceDescriptor& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["name"] = value.name;
    j["language"] = value.language;
    j["quality"] = value.quality;
    j["novelty"] = value.novelty;
    j["personal"] = value.personal;
}

void fromJSON(const JSONReader& reader, VoiceDescriptor& value) {
    value.id = reader.required<std::string>("id");
    value.name = reader.required<std::string>("name");
    value.language = reader.required<std::string>("language");
    value.quality = reader.required<std::string>("quality");
    value.novelty = reader.required<bool>("novelty");
    value.personal = reader.required<bool>("personal");
}

}  // namespace auren
