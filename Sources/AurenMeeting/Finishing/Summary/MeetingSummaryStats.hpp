#pragma once

#include <cstdint>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// What one summary run did. JSON keys are the field names; all four are
// always written and all four are required when read.
struct MeetingSummaryStats {
    // 1 when the whole meeting went into one request; otherwise the parts
    // whose notes were asked for, a halved part counting through its halves.
    std::int64_t parts = 0;
    // Model requests started, those that timed out and repeated ones too.
    std::int64_t calls = 0;
    // Parts (or halves) that gave no notes.
    std::int64_t skippedParts = 0;
    // How long the run took on the monotonic clock, from before the lines
    // were cut to the final answer.
    double seconds = 0;

    bool operator==(const MeetingSummaryStats&) const = default;
};

void to_json(nlohmann::json& j, const MeetingSummaryStats& value);
void fromJSON(const JSONReader& reader, MeetingSummaryStats& value);

}  // namespace auren
