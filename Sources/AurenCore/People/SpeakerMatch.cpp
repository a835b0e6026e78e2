#include "AurenCore/People/SpeakerMatch.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SpeakerMatch& value) {
    j = json::object();
    j["speakerID"] = value.speakerID;
    j["profileID"] = value.profileID;
    j["profileName"] = value.profileName;
    j["distance"] = value.distance;
    j["tier"] = value.tier;
}

void fromJSON(const JSONReader& reader, SpeakerMatch& value) {
    value.speakerID = reader.required<std::string>("speakerID");
    value.profileID = reader.required<std::string>("profileID");
    value.profileName = reader.required<std::string>("profileName");
    value.distance = reader.required<double>("distance");
    value.tier = reader.required<RecognitionTier>("tier");
}

}  // namespace auren
