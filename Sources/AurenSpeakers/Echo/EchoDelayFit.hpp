#pragma once

#include <cstdint>
#include <optional>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren::EchoAnalysis {

// One examined 10-second window in which the call's audio was audible.
struct DelayWindow {
    // Seconds from the start of the microphone track.
    double centre = 0;
    // Positive when the microphone hears the call later than it was played.
    double milliseconds = 0;
    // The correlation peak over the median of all searched lags.
    double peakRatio = 0;

    bool operator==(const DelayWindow&) const = default;
};

// The delay line through the windows and the counts behind it; stored as
// the `delay` member of a session's echo record.
struct DelayFit {
    std::int64_t windows = 0;
    // Windows whose peak ratio exceeds 20.
    std::int64_t confidentWindows = 0;
    // Confident windows within 3 ms of the line; 0 without a line.
    std::int64_t agreeingWindows = 0;
    // The delay at the microphone's start and its change per hour; both
    // absent without a line.
    std::optional<double> startMilliseconds;
    std::optional<double> driftMillisecondsPerHour;

    // The delay at `seconds` from the microphone's start; none without a line.
    std::optional<double> milliseconds(double seconds) const;

    bool operator==(const DelayFit&) const = default;
};

void to_json(nlohmann::json& j, const DelayFit& value);
void fromJSON(const JSONReader& reader, DelayFit& value);

}  // namespace auren::EchoAnalysis
