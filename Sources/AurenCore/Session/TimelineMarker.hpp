#pragma once

#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// A point of the recording's timeline that the user marked.
struct TimelineMarker {
    double at = 0;
    std::optional<std::string> label;

    bool operator==(const TimelineMarker&) const = default;
};

void to_json(nlohmann::json& j, const TimelineMarker& value);
void fromJSON(const JSONReader& reader, TimelineMarker& value);

}  // namespace auren
