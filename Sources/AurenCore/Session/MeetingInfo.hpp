#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Session/MeetingMode.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenCore/Session/MeetingOrigin.hpp"

namespace auren {

// The settings a meeting was recorded or imported with (meeting.json).
// The record checks nothing: the recording workflow and the command line
// keep expectedSpeakers in 1...20, write languages only for two or more,
// and so on.
struct MeetingInfo {
    std::int64_t schemaVersion = 1;
    std::string sessionID{};
    MeetingMode mode = MeetingMode::inPerson;
    bool othersInRoom = false;
    std::optional<std::string> applicationBundleID{};
    MeetingOrigin origin = MeetingOrigin::recorded;
    std::optional<std::string> importedFileName{};
    std::optional<std::int64_t> expectedSpeakers{};
    Date createdAt{};
    std::optional<std::vector<std::string>> languages{};  // the first is the live transcription language
    std::optional<MeetingNameSource> nameSource{};
    std::optional<std::string> name{};

    // The record assumed for a session that has no meeting.json: a recorded
    // meeting, in person when only the microphone was recorded, else a call.
    static MeetingInfo inferred(std::string sessionID, AudioSource source, Date createdAt);

    bool operator==(const MeetingInfo&) const = default;
};

void to_json(nlohmann::json& j, const MeetingInfo& value);
void fromJSON(const JSONReader& reader, MeetingInfo& value);
void readJSONMembers(JSONMembers& members, MeetingInfo& value);

}  // namespace auren
