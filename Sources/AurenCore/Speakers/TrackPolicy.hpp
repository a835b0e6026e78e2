#pragma once

#include <string>
#include <variant>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// How one track's words get their speakers. Coded as an object with exactly
// one key naming the case: {"diarized": {}},
// {"channel": {"displayName": "Me", "speakerID": "mic:me"}},
// {"skipped": {"reason": "No words on this track."}}.
struct TrackPolicy {
    // Each word gets the cluster the alignment finds among the track's segments.
    struct Diarized {
        bool operator==(const Diarized&) const = default;
    };
    // The whole channel is one speaker.
    struct Channel {
        std::string speakerID;
        std::string displayName;
        bool operator==(const Channel&) const = default;
    };
    // The track's words get no speaker; `reason` is a sentence for the user.
    struct Skipped {
        std::string reason;
        bool operator==(const Skipped&) const = default;
    };

    std::variant<Diarized, Channel, Skipped> value;

    static TrackPolicy diarized() { return {Diarized{}}; }
    static TrackPolicy channel(std::string speakerID, std::string displayName) {
        return {Channel{std::move(speakerID), std::move(displayName)}};
    }
    static TrackPolicy skipped(std::string reason) { return {Skipped{std::move(reason)}}; }

    bool operator==(const TrackPolicy&) const = default;
};

void to_json(nlohmann::json& j, const TrackPolicy& value);
void fromJSON(const JSONReader& reader, TrackPolicy& value);

}  // namespace auren
