#pragma once

#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Session/GapReason.hpp"

namespace auren {

// A stretch of the recording's timeline without audio.
struct TimelineGap {
    // A stretch of missing audio this long or shorter, in seconds, is
    // timestamp jitter rather than a gap worth telling.
    static constexpr double shortestSeconds = 0.05;

    std::optional<std::string> track;  // absent: every track
    double start = 0;
    double end = 0;
    GapReason reason;

    bool operator==(const TimelineGap&) const = default;
};

void to_json(nlohmann::json& j, const TimelineGap& value);
void fromJSON(const JSONReader& reader, TimelineGap& value);

}  // namespace auren
