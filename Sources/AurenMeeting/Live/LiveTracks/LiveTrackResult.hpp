#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// What a live speech track hands the recorder at a normal stop: its live
// transcript in meeting time, every segment labelled with the track, sorted
// by start (equal starts keep session order, then the order within the
// session); and, when the track fell behind, the meeting time from which the
// live transcript is incomplete and the saved audio must be replayed; and
// the engine its sessions ran on, when they name one ("Whisper base").
struct LiveTrackResult {
    std::vector<TranscriptSegment> segments{};
    std::optional<double> behindFrom{};
    std::optional<std::string> engine{};

    bool operator==(const LiveTrackResult&) const = default;
};

}  // namespace auren
