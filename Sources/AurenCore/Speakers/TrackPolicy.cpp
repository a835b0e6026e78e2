/*
 * Codes a TrackPolicy as a JSON object whose single key names the case its variant holds, and
 * reads that object back. The case names are spelled out in to_json and again in fromJSON, so a
 * new case has to be added to both, with a field table if it carries data.
 */
#include "AurenCore/Speakers/TrackPolicy.hpp"

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

// The payloads of a channel and of a skipped track; a diarized one has none.
constexpr auto trackPolicyChannelFields = AUREN_JSON_FIELDS(TrackPolicy::Channel, speakerID, displayName);
constexpr auto trackPolicySkippedFields = AUREN_JSON_FIELDS(TrackPolicy::Skipped, reason);

void to_json(json& j, const TrackPolicy& value) {
    // std::visit needs a handler for each alternative, so a case added to the variant without one
    // stops the build here.
    j = std::visit(Overloaded{
                       [](const TrackPolicy::Diarized&) { return AurenJSON::oneKey("diarized"); },
                       [](const TrackPolicy::Channel& c) {
                           return AurenJSON::oneKey("channel", JSONFields::encoded(c, trackPolicyChannelFields));
                       },
                       [](const TrackPolicy::Skipped& s) {
                           return AurenJSON::oneKey("skipped", JSONFields::encoded(s, trackPolicySkippedFields));
                       },
                   },
                   value.value);
}

void fromJSON(const JSONReader& reader, TrackPolicy& value) {
    // The final else below takes any name but the first two as "skipped", so a name added to this
    // list needs its own branch.
    const auto [name, payload] = reader.oneKey({"diarized", "channel", "skipped"});
    payload.object();  // every case's payload is an object, also an empty one
    if (name == "diarized") {
        value = TrackPolicy::diarized();
    } else if (name == "channel") {
        value = {JSONFields::decoded<TrackPolicy::Channel>(payload, trackPolicyChannelFields)};
    } else {
        value = {JSONFields::decoded<TrackPolicy::Skipped>(payload, trackPolicySkippedFields)};
    }
}

}  // namespace auren
