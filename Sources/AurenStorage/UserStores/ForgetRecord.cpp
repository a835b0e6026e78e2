/*
 * Builds the step lines of a forget request and ties the record's members to their JSON form
 * through one field list, which serves both writing and reading.
 */
#include "AurenStorage/UserStores/ForgetRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

namespace {

// Sets only the id and state; the version keeps its default of 1 and the optional members stay
// empty, so a step line never carries a kind.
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

constexpr auto forgetRecordFields =
    AUREN_JSON_FIELDS(ForgetRecord, schemaVersion, id, kind, profileID, sampleIDs, sessionIDs, turnRememberOff,
        targetProfileID, state);

AUREN_JSON_TREE_FUNCTIONS(ForgetRecord, forgetRecordFields)

}  // namespace auren
