#include "AurenStorage/UserStores/ForgetRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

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

constexpr auto forgetRecordWrittenFields =
    AUREN_JSON_FIELDS(ForgetRecord, schemaVersion, id, kind, profileID, sampleIDs, sessionIDs, turnRememberOff,
        targetProfileID, state);

void to_json(json& j, const ForgetRecord& value) { JSONFields::encode(j, value, forgetRecordWrittenFields); }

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
