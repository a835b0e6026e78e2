#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/RenderSpan.hpp"

namespace auren {

// One track of a session rendered into a single 16 kHz mono file.
struct RenderedTrack {
    std::filesystem::path url;  // the rendered file
    std::string track;          // "mic" or "system"
    double sampleRate = 16000;
    std::int64_t frameCount = 0;
    std::vector<RenderSpan> timeMap;  // in rendered-time order; never empty for a render that succeeded

    bool operator==(const RenderedTrack&) const = default;
};

}  // namespace auren
