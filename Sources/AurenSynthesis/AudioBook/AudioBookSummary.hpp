#pragma once

#include <filesystem>
#include <vector>

#include "AurenSynthesis/AudioBook/AudioBookChapter.hpp"

namespace auren {

// What an audio book's writer wrote.
struct AudioBookSummary {
    // The audio book at the final path asked for.
    std::filesystem::path url;
    // Seconds of joined audio: all sample frames over the parts' sample rate.
    double duration = 0;
    // The chapters in order; none when the book has fewer than two.
    std::vector<AudioBookChapter> chapters{};

    bool operator==(const AudioBookSummary&) const = default;
};

}  // namespace auren
