#pragma once

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

// How far every track of a running recording has recorded, on the session's
// clock, as its status.json tells (the last frame of the track furthest
// behind); none until each track has a frame. Tests wait on it rather than
// on seconds of real time, which a busy machine stretches.
inline std::optional<double> recordedUpTo(const std::filesystem::path& session) {
    std::optional<double> least;
    try {
        const nlohmann::json status = nlohmann::json::parse(readFile(session / "status.json"));
        const auto& tracks = status.at("tracks");
        if (tracks.empty()) return std::nullopt;
        for (const auto& track : tracks) {
            if (!track.contains("lastFrameSeconds")) return std::nullopt;
            const double last = track.at("lastFrameSeconds").get<double>();
            least = least ? std::min(*least, last) : last;
        }
    } catch (const std::exception&) {
        return std::nullopt;  // not written yet
    }
    return least;
}

}  // namespace auren::testsupport
