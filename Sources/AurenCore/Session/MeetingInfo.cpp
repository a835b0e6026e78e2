#include "AurenCore/Session/MeetingInfo.hpp"

#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

MeetingInfo MeetingInfo::inferred(std::string sessionID, AudioSource source, Date createdAt) {
    MeetingInfo info;
    info.schemaVersion = 1;
    info.sessionID = std::move(sessionID);
    info.mode = source == AudioSource::microphone ? MeetingMode::inPerson : MeetingMode::call;
    info.othersInRoom = false;
    info.origin = MeetingOrigin::recorded;
    info.createdAt = createdAt;
    return info;
}

void to_json(json& j, const MeetingInfo& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["sessionID"] = value.sessionID;
    j["mode"] = value.mode;
    j["othersInRoom"] = value.othersInRoom;
    AurenJSON::encodeIfPresent(j, "applicationBundleID", value.applicationBundleID);
    j["origin"] = value.origin;
    AurenJSON::encodeIfPresent(j, "importedFileName", value.importedFileName);
    AurenJSON::encodeIfPresent(j, "expectedSpeakers", value.expectedSpeakers);
    j["createdAt"] = value.createdAt;
    AurenJSON::encodeIfPresent(j, "languages", value.languages);
    AurenJSON::encodeIfPresent(j, "nameSource", value.nameSource);
    AurenJSON::encodeIfPresent(j, "name", value.name);
}

void fromJSON(const JSONReader& reader, MeetingInfo& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sessionID = reader.required<std::string>("sessionID");
    value.mode = reader.required<MeetingMode>("mode");
    value.othersInRoom = reader.required<bool>("othersInRoom");
    value.applicationBundleID = reader.optional<std::string>("applicationBundleID");
    value.origin = reader.required<MeetingOrigin>("origin");
    value.importedFileName = reader.optional<std::string>("importedFileName");
    value.expectedSpeakers = reader.optional<std::int64_t>("expectedSpeakers");
    value.createdAt = reader.required<Date>("createdAt");
    value.languages = reader.optional<std::vector<std::string>>("languages");
    value.nameSource = reader.optional<MeetingNameSource>("nameSource");
    value.name = reader.optional<std::string>("name");
}

}  // namespace auren
