/*
 * Converts a live hint file to and from JSON, using the same four keys in both directions.
 */
#include "AurenMeeting/LiveHints/LiveHintFile.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const LiveHintFile& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["sessionID"] = value.sessionID;
    j["hints"] = value.hints;
    // Written only when it has a value, so a file without the key reads back as having none.
    AurenJSON::encodeIfPresent(j, "sealed", value.sealed);
}

void fromJSON(const JSONReader& reader, LiveHintFile& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sessionID = reader.required<std::string>("sessionID");
    value.hints = reader.required<std::vector<LiveHint>>("hints");
    value.sealed = reader.optional<bool>("sealed");
}

}  // namespace auren
