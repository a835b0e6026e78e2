#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenSynthesis/AudioBook/AudioBookChapterPlan.hpp"

namespace auren {

// Where the parts of an audio book lie on the timeline of the joined audio,
// in sample frames at the parts' rate.
struct AudioBookLayout {
    // Frames of the pause before each part.
    std::vector<std::int64_t> silences;
    // The frame at which each part's audio begins: the end of the part
    // before (0 for the first) and its pause.
    std::vector<std::int64_t> starts;
    // The end of the last part.
    std::int64_t total = 0;

    bool operator==(const AudioBookLayout&) const = default;

    // The layout of parts of `lengths` frames with `pauses` seconds before
    // each, at `rate`. Throws AurenError::io "Reading parts are too long to
    // join." when a position passes 64 bits or a pause or length is negative.
    static AudioBookLayout make(const std::vector<std::int64_t>& lengths, const std::vector<double>& pauses,
                                double rate);

    // The chapter plan's entries: each part's chapter at the start of the
    // pause before it (the first part's at 0), so the pause belongs to the
    // chapter it opens.
    std::vector<AudioBookChapterPlan::Entry<std::int64_t>> chapterEntries(
        const std::vector<std::optional<std::string>>& chapters) const;
};

}  // namespace auren
