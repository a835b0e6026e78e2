#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/LabelProvenance.hpp"

namespace auren {

// One speaker of a meeting as one diarization run records it. Identified by
// `id`, which the run's turns point to.
struct SessionSpeaker {
    std::string id;
    std::int64_t ordinal = 0;  // 1-based number within the run
    std::optional<std::string> displayName;
    std::optional<std::string> profileID;  // linked known person
    LabelProvenance provenance;
    std::vector<std::string> clusterIDs;  // empty for a channel speaker

    bool operator==(const SessionSpeaker&) const = default;
};

void to_json(nlohmann::json& j, const SessionSpeaker& value);
void fromJSON(const JSONReader& reader, SessionSpeaker& value);

}  // namespace auren
