#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren::DeepTranscriptGuards {

// The recorded transcript as time intervals, per track, indexed so that one
// can ask quickly whether anything was said near a time. Session seconds.
struct ReferenceWords {
    // Intervals sorted by start; `reach[i]` is the largest end among the
    // intervals 0...i.
    struct Spans {
        std::vector<double> starts;
        std::vector<double> reach;

        // Whether some interval comes within `padding` seconds of start...end.
        bool supports(double start, double end, double padding) const;

        bool operator==(const Spans&) const = default;
    };

    std::unordered_map<std::string, Spans> tracks;  // segments that name a track
    Spans untracked;                                // segments without a track

    ReferenceWords() = default;
    // The intervals of each segment's words (the segment's own times when it
    // has none); blank segments and times that are not finite give none.
    explicit ReferenceWords(const std::vector<TranscriptSegment>& reference);

    bool operator==(const ReferenceWords&) const = default;
};

}  // namespace auren::DeepTranscriptGuards
