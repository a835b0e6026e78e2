#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Recorder/TranscriptionState.hpp"

namespace auren {

// The state of one recorded audio track. Times are seconds on the session's clock.
struct TrackStatus {
    std::string track{};  // the track's audio folder name, "mic" or "system"
    TranscriptionState transcription{};
    std::optional<double> lastFrameSeconds{};
    std::optional<double> lastFinalizedSeconds{};
    std::optional<double> sampleRate{};
    std::optional<std::int64_t> channels{};
    bool stalled = false;
    std::optional<double> backlogSeconds{};  // audio waiting for live transcription

    bool operator==(const TrackStatus&) const = default;
};

void to_json(nlohmann::json& j, const TrackStatus& value);
void fromJSON(const JSONReader& reader, TrackStatus& value);

}  // namespace auren
