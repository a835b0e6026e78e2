#pragma once

#include <cstddef>
#include <vector>

#include "AurenDiarization/Engine/SegmentationNetwork.hpp"

namespace auren {

// The segmentation network's classes are sets of a window's local speakers:
// with 3 speakers and at most 2 at once, the 7 classes are: nobody, each
// speaker alone (1, 2, 3), each pair (1+2, 1+3, 2+3) — sets by size, then in
// lexicographic order. Decoding turns a window's log-probabilities per frame
// into each local speaker's activity per frame.
class PowersetDecoding {
public:
    // Refuses (AurenError::invalidInput) fewer than one speaker, or a
    // maximum outside [1, speakers].
    PowersetDecoding(int speakers, int maximumTogether);

    int speakers() const noexcept { return speakers_; }
    std::size_t classCount() const noexcept { return classes_.size(); }
    // The speakers (from 0) of each class, in class order.
    const std::vector<std::vector<int>>& classes() const noexcept { return classes_; }

    // Per frame, 1 for each speaker of the most likely class (the first of
    // equally likely ones), else 0: `frames` rows of `speakers` values.
    // Refuses (AurenError::invalidInput) rows not `classCount` wide.
    SegmentationNetwork::Frames hard(const SegmentationNetwork::Frames& logProbabilities) const;
    // Per frame, each speaker's probability of speaking: the sum of the
    // probabilities of the classes that hold the speaker.
    SegmentationNetwork::Frames soft(const SegmentationNetwork::Frames& logProbabilities) const;

private:
    // Checks the rows, then gives `decodeFrame` each frame's row of
    // log-probabilities and its row of `speakers` activities, all 0.
    template <class DecodeFrame>
    SegmentationNetwork::Frames decode(const SegmentationNetwork::Frames& logProbabilities,
                                       DecodeFrame decodeFrame) const;

    int speakers_ = 0;
    std::vector<std::vector<int>> classes_;
};

}  // namespace auren
