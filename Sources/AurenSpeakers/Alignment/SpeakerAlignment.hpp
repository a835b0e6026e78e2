#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// Lining up a meeting's words with its audio tracks.
namespace SpeakerAlignment {

// The segments of one audio track ("mic", "system") ordered by start, a
// start that is not finite counting as later than all others and equal
// starts keeping transcript order. Segments without a track belong to it when
// `includeUntracked` says so; left open, when no segment names another track.
std::vector<TranscriptSegment> trackSegments(const std::vector<TranscriptSegment>& segments,
                                             const std::string& track,
                                             std::optional<bool> includeUntracked = std::nullopt);

// The same as positions in `segments`, for callers that only walk them.
std::vector<std::size_t> trackSegmentIndices(const std::vector<TranscriptSegment>& segments,
                                            const std::string& track,
                                            std::optional<bool> includeUntracked = std::nullopt);

}  // namespace SpeakerAlignment

}  // namespace auren
