#include "AurenCore/Speakers/TrackPolicy.hpp"

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TrackPolicy& value) {
    j = std::visit(Overloaded{
                       [](const TrackPolicy::Diarized&) { return AurenJSON::oneKey("diarized"); },
                       [](const TrackPolicy::Channel& c) {
                           return AurenJSON::oneKey("channel",
                                                    {{"speakerID", c.speakerID}, {"displayName", c.displayName}});
                       },
                       [](const TrackPolicy::Skipped& s) {
                           return AurenJSON::oneKey("skipped", {{"reason", s.reason}});
                       },
                   },
                   value.value);
}

void fromJSON(const JSONReader& reader, TrackPolicy& value) {
    const auto [name, payload] = reader.oneKey({"diarized", "channel", "skipped"});
    payload.object();  // every case's payload is an object, also an empty one
    if (name == "diarized") {
        value = TrackPolicy::diarized();
    } else if (name == "channel") {
        value = TrackPolicy::channel(payload.required<std::string>("speakerID"),
                                     payload.required<std::string>("displayName"));
    } else {
        value = TrackPolicy::skipped(payload.required<std::string>("reason"));
    }
}

}  // namespace auren
