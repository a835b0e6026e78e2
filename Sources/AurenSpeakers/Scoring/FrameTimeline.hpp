#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Scoring/LabelledInterval.hpp"

namespace auren {

// Two labellings of one recording on a grid of 10 ms frames, held as
// run-length pieces between the frames where some speaker starts or stops,
// never one entry a frame. Frame k covers [k/100, (k+1)/100); an interval
// covers the frames whose centre lies in it. Time within `collar` seconds of
// a reference boundary is left out.
struct FrameTimeline {
    // A stretch in which the same speakers speak throughout.
    struct Piece {
        std::vector<std::size_t> reference;   // reference speaker indices, ascending
        std::vector<std::size_t> hypothesis;  // hypothesis speaker indices, ascending
        std::int64_t frames = 0;              // at least 1

        bool operator==(const Piece&) const = default;
    };

    // Times are clamped to this many seconds either way before they become frames.
    static constexpr double clampSeconds = 1e9;
    // Above this many speakers on either side the pairing is greedy.
    static constexpr std::size_t exactPairingLimit = 20;

    std::vector<std::string> referenceNames;   // distinct, by code points of their composed form
    std::vector<std::string> hypothesisNames;
    std::vector<Piece> pieces;                 // in time order; collar time is never a piece
    std::vector<std::vector<std::int64_t>> shared;  // [reference][hypothesis]: frames spoken together

    // Invalid intervals are ignored, speaker names included; a negative or
    // non-finite collar is no collar.
    FrameTimeline(const std::vector<LabelledInterval>& reference, const std::vector<LabelledInterval>& hypothesis,
                  double collar);

    // Reference index -> hypothesis index: the pairing with the most frames
    // spoken together (exact up to `exactPairingLimit` speakers a side, else
    // greedy), without pairs that never speak together.
    std::map<std::size_t, std::size_t> optimalMapping() const;
    // The pairing by speaker names.
    std::map<std::string, std::string> names(const std::map<std::size_t, std::size_t>& mapping) const;

    // Minimum-cost assignment (Hungarian method) on a matrix with no more
    // rows than columns: the column of each row. Ties go to earlier rows and
    // lower columns. An empty matrix gives an empty result.
    static std::vector<std::size_t> hungarian(const std::vector<std::vector<std::int64_t>>& cost);
    // The frame whose centre is the first at or after `seconds`.
    static std::int64_t frame(double seconds);
    // The half-open frames whose centre lies strictly within `collar` seconds
    // of `seconds` (empty when `collar` is not above 0).
    static std::pair<std::int64_t, std::int64_t> collarFrames(double seconds, double collar);

private:
    std::map<std::size_t, std::size_t> greedyMapping() const;
};

}  // namespace auren
