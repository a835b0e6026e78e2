#include "AurenStorage/UserStores/ForgetRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

namespace {

ForgetRecord stepLine(std::string id, const char* state) {
    ForgetRecord record;
    record.id = std::move(id);
    record.state = state;
    return record;
}

}  // namespace

ForgetRecord ForgetRecord::storedLine(std::string id, std::optional<std::string> profileID) {
    ForgetRecord record = stepLine(std::move(id), stored);
    record.profileID = std::move(profileID);
    return record;
}

ForgetRecord ForgetRecord::cleanedLine(std::string id) { return stepLine(std::move(id), cleaned); }

ForgetRecord ForgetRecord::doneLine(std::string id) { return stepLine(std::move(id), done); }

void to_json(json& j, const ForgetRecord& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["id"] = value.id;
    AurenJSON::encodeIfPresent(j, "kind", value.kind);
    AurenJSON::encodeIfPresent(j, "profileID", value.profileID);
    AurenJSON::encodeIfPresent(j, "sampleIDs", value.sampleIDs);
    AurenJSON::encodeIfPresent(j, "sessionIDs", value.sessionIDs);
    AurenJSON::encodeIfPresent(j, "turnRememberOff", value.turnRememberOff);
    AurenJSON::encodeIfPresent(j, "targetProfileID", value.targetProfileID);
    j["state"] = value.state;
}

void fromJSON(const JSONReader& reader, ForgetRecord& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.id = reader.required<std::string>("id");
    value.kind = reader.optional<ForgetRecord::Kind>("kind");
    value.profileID = reader.optional<std::string>("profileID");
    value.sampleIDs = reader.optional<std::vector<std::string>>("sampleIDs");
    value.sessionIDs = reader.optional<std::vector<std::string>>("sessionIDs");
    value.turnRememberOff = reader.optional<bool>("turnRememberOff");
    value.targetProfileID = reader.optional<std::string>("targetProfileID");
    value.state = reader.required<std::string>("state");
}

}  // namespace auren
