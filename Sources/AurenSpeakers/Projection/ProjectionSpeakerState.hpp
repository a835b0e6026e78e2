#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// One speaker while the edit journal is replayed (SpeakerProjection::SpeakerState).
struct ProjectionSpeakerState {
    std::string id;
    std::int64_t ordinal = 0;
    std::vector<std::string> clusterIDs;  // a merge adds the merged speaker's
    bool isChannel = false;               // stands for a whole audio channel
    std::optional<std::string> channelName;  // the run's name of a channel speaker, trimmed
    bool isUserCreated = false;              // made by a newSpeaker edit
    std::optional<std::string> explicitName;
    std::optional<std::string> profileID;
    std::vector<std::string> rejectedProfileIDs;

    bool operator==(const ProjectionSpeakerState&) const = default;
};

}  // namespace auren
