/*
 * Codes a speaker label's origin as an object with a single key. Writing visits the variant and
 * picks the key by its type; reading takes the key and its payload and rebuilds the matching
 * alternative. The key strings appear in both directions and must stay equal, or stored labels
 * stop being readable.
 */
#include "AurenCore/Speakers/LabelProvenance.hpp"

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

// The payload of a recognition; the other cases have none.
constexpr auto provenanceRecognizedFields = AUREN_JSON_FIELDS(LabelProvenance::Recognized, distance, tier);

void to_json(json& j, const LabelProvenance& value) {
    j = std::visit(Overloaded{
                       [](const LabelProvenance::Diarizer&) { return AurenJSON::oneKey("diarizer"); },
                       [](const LabelProvenance::ChannelAssumption&) {
                           return AurenJSON::oneKey("channelAssumption");
                       },
                       [](const LabelProvenance::Recognized& r) {
                           // Only this case passes a payload, so distance and tier end up inside
                           // the object under the key.
                           return AurenJSON::oneKey("recognized", JSONFields::encoded(r, provenanceRecognizedFields));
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
        // Distance and tier come back through the same field list that wrote them.
        value = {JSONFields::decoded<LabelProvenance::Recognized>(payload, provenanceRecognizedFields)};
    } else if (name == "userConfirmed") {
        value = LabelProvenance::userConfirmed();
    } else {
        // Takes whatever name is left, so a key added to the list above needs its own branch
        // before this one.
        value = LabelProvenance::userRenamed();
    }
}

}  // namespace auren
