#pragma once

#include <cstdint>
#include <filesystem>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One finished audio file a renderer produced.
struct RenderedAudio {
    // The file at its final path.
    std::filesystem::path url;
    // Seconds of audio (the system-voice renderer: frameCount / sampleRate).
    double duration = 0;
    // Sample frames written, before any compression.
    std::int64_t frameCount = 0;
    // Hz of the written audio.
    double sampleRate = 0;

    bool operator==(const RenderedAudio&) const = default;
};

// {"url": the file URL ("file:///..."), "duration", "frameCount",
// "sampleRate"}, every key required when read; a URL that is not a local
// file URL fails.
void to_json(nlohmann::json& j, const RenderedAudio& value);
void fromJSON(const JSONReader& reader, RenderedAudio& value);

}  // namespace auren
