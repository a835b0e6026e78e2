#include "AurenCore/Speakers/SessionSpeaker.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SessionSpeaker& value) {
    j = json::object();
    j["id"] = value.id;
    j["ordinal"] = value.ordinal;
    AurenJSON::encodeIfPresent(j, "displayName", value.displayName);
    AurenJSON::encodeIfPresent(j, "profileID", value.profileID);
    j["provenance"] = value.provenance;
    j["clusterIDs"] = value.clusterIDs;
}

void fromJSON(const JSONReader& reader, SessionSpeaker& value) {
    value.id = reader.required<std::string>("id");
    value.ordinal = reader.required<std::int64_t>("ordinal");
    value.displayName = reader.optional<std::string>("displayName");
    value.profileID = reader.optional<std::string>("profileID");
    value.provenance = reader.required<LabelProvenance>("provenance");
    value.clusterIDs = reader.required<std::vector<std::string>>("clusterIDs");
}

}  // namespace auren
