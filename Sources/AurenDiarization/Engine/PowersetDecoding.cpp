/*
 * Lists the speaker sets once in the constructor, then turns each frame's row of class scores into
 * a row of speaker values. hard and soft share decode, which checks the shape, allocates zeros and
 * walks the frames; each passes in only the rule for one frame. A class's index in classes_ is its
 * column in the network's output, so the order in which sets are generated must match the
 * network's.
 */
#include "AurenDiarization/Engine/PowersetDecoding.hpp"

#include <cmath>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

// Every set of `size` speakers below `speakers`, in lexicographic order.
void powersetAddSets(std::vector<std::vector<int>>& sets, std::vector<int>& current, int from, int speakers, int size) {
    if (static_cast<int>(current.size()) == size) {
        sets.push_back(current);
        return;
    }
    // Starting each deeper level at speaker + 1 keeps sets ascending and free of repeats. For 3
    // speakers and size 2 this adds {0,1}, {0,2}, {1,2}; the branch starting at 2 finds no partner
    // and adds nothing.
    for (int speaker = from; speaker < speakers; ++speaker) {
        current.push_back(speaker);
        powersetAddSets(sets, current, speaker + 1, speakers, size);
        current.pop_back();
    }
}

}  // namespace

PowersetDecoding::PowersetDecoding(int speakers, int maximumTogether) : speakers_(speakers) {
    if (speakers < 1 || maximumTogether < 1 || maximumTogether > speakers) {
        throw AurenError::invalidInput("The speaker segmentation's classes need at least one speaker.");
    }
    // Size 0 adds the empty set first, so class 0 is nobody speaking.
    for (int size = 0; size <= maximumTogether; ++size) {
        std::vector<int> current;
        powersetAddSets(classes_, current, 0, speakers, size);
    }
}

template <class DecodeFrame>
SegmentationNetwork::Frames PowersetDecoding::decode(const SegmentationNetwork::Frames& logProbabilities,
                                                     DecodeFrame decodeFrame) const {
    // The sign is tested before the cast to an unsigned size, and the count check keeps the row
    // pointers below within the values.
    if (logProbabilities.width != static_cast<std::int64_t>(classes_.size()) || logProbabilities.frames < 0 ||
        logProbabilities.values.size() !=
            static_cast<std::size_t>(logProbabilities.frames) * static_cast<std::size_t>(logProbabilities.width)) {
        throw AurenError::invalidInput("The speaker segmentation's output does not have one value per class.");
    }
    SegmentationNetwork::Frames activity{logProbabilities.frames, speakers_, {}};
    activity.values.assign(static_cast<std::size_t>(activity.frames * speakers_), 0.0f);
    const auto width = static_cast<std::size_t>(logProbabilities.width);
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(activity.frames); ++frame) {
        decodeFrame(logProbabilities.values.data() + frame * width,
                    activity.values.data() + frame * static_cast<std::size_t>(speakers_));
    }
    return activity;
}

SegmentationNetwork::Frames PowersetDecoding::hard(const SegmentationNetwork::Frames& logProbabilities) const {
    const std::size_t width = classes_.size();
    return decode(logProbabilities, [&](const float* row, float* speaking) {
        std::size_t best = 0;
        for (std::size_t k = 1; k < width; ++k) {
            if (row[k] > row[best]) best = k;
        }
        for (const int speaker : classes_[best]) speaking[speaker] = 1;
    });
}

SegmentationNetwork::Frames PowersetDecoding::soft(const SegmentationNetwork::Frames& logProbabilities) const {
    const std::size_t width = classes_.size();
    return decode(logProbabilities, [&](const float* row, float* speaking) {
        std::vector<double> sums(static_cast<std::size_t>(speakers_), 0.0);
        // Classes overlap, so a frame's results need not add up to 1: with classes {}, {0}, {1},
        // {0,1} at 0.1, 0.2, 0.3, 0.4, speaker 0 gets 0.6 and speaker 1 gets 0.7.
        for (std::size_t k = 0; k < width; ++k) {
            for (const int speaker : classes_[k]) sums[static_cast<std::size_t>(speaker)] += std::exp(static_cast<double>(row[k]));
        }
        for (int speaker = 0; speaker < speakers_; ++speaker) speaking[speaker] = static_cast<float>(sums[speaker]);
    });
}

}  // namespace auren
