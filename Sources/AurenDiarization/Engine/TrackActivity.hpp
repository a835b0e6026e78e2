#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AurenDiarization/Engine/TrackSegmentation.hpp"

namespace auren {

// The overlapping segmentation windows of a track brought onto one grid of
// frames: window frame i of a window starting at sample `start` is track
// frame round(start / step) + i, `step` being the frames' step in samples.
// Each frame of the track takes the mean, over the windows that cover it,
// of every window's activity of the local speakers that went to one track
// speaker (overlap-add, then divided by the coverage), and the number of
// speakers heard at once: the mean over those windows of their count of
// active local speakers, rounded. At each frame the speakers active are the
// `count` ones of the largest activity above 0 (the lower speaker first
// among equals), at most one when exclusive.
class TrackActivity {
public:
    // No track speaker: the local speaker's activity is left out.
    static constexpr int unassigned = -1;

    struct Combined {
        std::int64_t frames = 0;
        std::size_t speakers = 0;
        // Frame after frame, each speaker's mean activity.
        std::vector<float> activity;
        // Per frame, the speakers heard at once and the windows covering it.
        std::vector<int> count;
        std::vector<int> coverage;

        float at(std::int64_t frame, std::size_t speaker) const {
            return activity[static_cast<std::size_t>(frame) * speakers + speaker];
        }
    };

    // The track frame of a window's first frame.
    static std::int64_t frameOffset(std::int64_t windowStart, std::int64_t step);

    // `labels[w][s]`: the track speaker (below `speakers`) of local speaker s
    // of window w, or `unassigned`; a window without labels counts towards
    // coverage and count only. Refuses (AurenError::invalidInput) a step
    // below 1, labels of other windows than given, a label out of range, or
    // a window of negative start.
    static Combined combine(const std::vector<TrackSegmentation::Window>& windows,
                            const std::vector<std::vector<int>>& labels, std::size_t speakers, std::int64_t step);

    // Per speaker, per frame: whether the speaker is active there.
    static std::vector<std::vector<bool>> active(const Combined& combined, bool exclusive);
};

}  // namespace auren
