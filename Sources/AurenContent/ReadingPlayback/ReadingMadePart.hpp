#pragma once

#include <cstdint>
#include <filesystem>

namespace auren {

// One part of a reading whose audio file exists: what the making hands the
// reading's part feed as soon as the part has been rendered.
struct ReadingMadePart {
    // Zero-based place of the part in the reading.
    std::int64_t index = 0;
    // Parts of the whole reading.
    std::int64_t total = 0;
    // The part's audio file.
    std::filesystem::path audio;
    // Seconds of the part's own audio.
    double duration = 0;
    // Seconds of silence before the part in the finished book; played before
    // the part's audio.
    double silenceBefore = 0;

    bool operator==(const ReadingMadePart&) const = default;
};

}  // namespace auren
