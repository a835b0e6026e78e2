#include "AurenCore/Speakers/LabelProvenance.hpp"

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const LabelProvenance& value) {
    j = std::visit(Overloaded{
                       [](const LabelProvenance::Diarizer&) { return AurenJSON::oneKey("diarizer"); },
                       [](const LabelProvenance::ChannelAssumption&) {
                           return AurenJSON::oneKey("channelAssumption");
                       },
                       [](const LabelProvenance::Recognized& r) {
                           json payload = json::object();
                           payload["distance"] = r.distance;
                           payload["tier"] = r.tier;
                           return AurenJSON::oneKey("recognized", std::move(payload));
                       },
                       [](const LabelProvenance::UserConfirmed&) { return AurenJSON::oneKey("userConfirmed"); },
                       [](const LabelProvenance::UserRenamed&) { return AurenJSON::oneKey("userRenamed"); },
                   },
                   value.value);
}

void fromJSON(const JSONReader& reader, LabelProvenance& value) {
    const auto [name, payload] =
        reader.oneKey({"diarizer", "channelAssumption", "recognized", "userConfirmed", "userRenamed"});
    payload.object();  // every case's payload is an object, also an empty one
    if (name == "diarizer") {
        value = LabelProvenance::diarizer();
    } else if (name == "channelAssumption") {
        value = LabelProvenance::channelAssumption();
    } else if (name == "recognized") {
        value = LabelProvenance::recognized(payload.required<double>("distance"),
                                            payload.required<RecognitionTier>("tier"));
    } else if (name == "userConfirmed") {
        value = LabelProvenance::userConfirmed();
    } else {
        value = LabelProvenance::userRenamed();
    }
}

}  // namespace auren
