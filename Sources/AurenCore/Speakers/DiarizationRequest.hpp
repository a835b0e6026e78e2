#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Speakers/SpeakerCountHint.hpp"

namespace auren {

// One track's audio handed to a diarization engine. Lives only in memory.
struct DiarizationRequest {
    std::filesystem::path audio;  // one rendered track, 16 kHz mono
    std::string track;            // "mic" or "system"; outputs are keyed by it
    std::optional<SpeakerCountHint> speakers;

    bool operator==(const DiarizationRequest&) const = default;
};

}  // namespace auren
