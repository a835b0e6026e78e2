/*
 * Builds the record assumed for a session without one, and ties the record's members to JSON
 * through a single field list.
 */
#include "AurenCore/Session/MeetingInfo.hpp"

#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

// The optional members stay unset, so the result carries no name, languages or expected speaker
// count.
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

constexpr auto meetingInfoFields =
    AUREN_JSON_FIELDS(MeetingInfo, schemaVersion, sessionID, mode, othersInRoom, applicationBundleID, origin,
        importedFileName, expectedSpeakers, createdAt, languages, nameSource, name);

AUREN_JSON_TREE_FUNCTIONS(MeetingInfo, meetingInfoFields)

void readJSONMembers(JSONMembers& members, MeetingInfo& value) {
    // Shares the list used above, so a member added there is offered here as well.
    JSONFields::offer(members, value, meetingInfoFields);
}

}  // namespace auren
