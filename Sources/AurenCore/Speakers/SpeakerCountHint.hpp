#pragma once

#include <cstdint>
#include <optional>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// A hint on how many speakers a diarization should find. Nothing here checks
// or orders the numbers: turning them into engine settings is the engine's
// business.
struct SpeakerCountHint {
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
    std::optional<std::int64_t> exactly;

    bool operator==(const SpeakerCountHint&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerCountHint& value);
void fromJSON(const JSONReader& reader, SpeakerCountHint& value);

}  // namespace auren
