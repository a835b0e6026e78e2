#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Playback/ReviewAudioMix.hpp"

namespace auren {

// A meeting's audio as playback lays it out: one track per recorded track,
// each a list of pieces of chunk files placed on the playback timeline, with
// silence between them. Times are ticks of 1/7056000 s.
struct PlaybackComposition {
    static constexpr std::int64_t ticksPerSecond = ReviewAudioMix::ticksPerSecond;

    // Frames firstFrame..<endFrame of one chunk file (at its own rate),
    // played from `destination` for `length`.
    struct Placement {
        std::string chunkID;
        std::filesystem::path url;
        double fileRate = 0;
        std::int64_t firstFrame = 0;
        std::int64_t endFrame = 0;
        std::int64_t destination = 0;
        std::int64_t length = 0;

        std::int64_t end() const noexcept { return destination + length; }
        bool operator==(const Placement&) const = default;
    };

    struct Track {
        std::int32_t id = 0;  // from 1, in playing order
        std::string name;     // the recorded track: "mic", "system", ...
        std::vector<Placement> placements;  // in time order, never overlapping

        bool operator==(const Track&) const = default;
    };

    std::vector<Track> tracks;
    std::int64_t durationTicks = 0;  // the end of the longest track

    double duration() const noexcept {
        return static_cast<double>(durationTicks) / static_cast<double>(ticksPerSecond);
    }
    bool operator==(const PlaybackComposition&) const = default;
};

}  // namespace auren
