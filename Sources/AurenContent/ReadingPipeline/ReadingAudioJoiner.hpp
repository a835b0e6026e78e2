#pragma once

#include <filesystem>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"
#include "AurenSynthesis/AudioBook/AudioBookPart.hpp"
#include "AurenSynthesis/AudioBook/AudioBookSummary.hpp"

namespace auren {

// What joins a reading's rendered parts into its audio book, once all of
// them exist.
class ReadingAudioJoiner {
public:
    virtual ~ReadingAudioJoiner() = default;

    // Joins the parts in order into a new file at `destination`.
    virtual Task<AudioBookSummary> join(std::vector<AudioBookPart> parts, AudioBookMetadata metadata,
                                        std::filesystem::path destination) = 0;
};

}  // namespace auren
