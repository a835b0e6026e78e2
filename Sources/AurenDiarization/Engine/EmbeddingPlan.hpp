#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AurenDiarization/Engine/TrackSegmentation.hpp"

namespace auren {

// Which parts of a track the speaker embeddings are computed from: the
// stretches where one local speaker of a window speaks alone (no other
// local speaker of that window active, unless `excludeOverlap` is off),
// gaps shorter than `gapSeconds` closed, stretches shorter than
// `minimumSeconds` dropped. The windows overlap, so one stretch of speech
// is seen by several of them; it is embedded once: each window keeps the
// part of its stretches that lies in its own part of the track (the
// instants nearer its centre than any other window's) when that part is
// long enough, and a stretch whose own part is too short is kept whole by
// the window whose centre lies nearest to its middle (the earlier one
// among equals). Kept stretches longer than `pieceSeconds` are cut into
// equal pieces no longer than that, and every piece is shortened evenly at
// both ends to a whole number of `lengthQuantumSeconds` (never below
// `minimumSeconds`), so pieces of like length share a graph.
//
// Frame i of a window starting at sample `start` stands for the samples
// [start + i·step + (field − step)/2, + step): the middle `step` samples of
// what it sees. Stretches are cut to their window and to the track.
class EmbeddingPlan {
public:
    struct Settings {
        double sampleRate = 16000;
        std::int64_t frameStep = 1;
        std::int64_t receptiveField = 1;
        std::int64_t windowSamples = 1;
        double minimumSeconds = 1.0;
        double gapSeconds = 0.1;
        double pieceSeconds = 10.0;
        double lengthQuantumSeconds = 0.25;
        // Whether frames where another local speaker of the window is also
        // active are left out.
        bool excludeOverlap = true;
    };

    struct Piece {
        // Index of the window in the segmentation's list, its local speaker.
        std::size_t window = 0;
        int speaker = 0;
        // Samples of the track, end excluded.
        std::int64_t start = 0;
        std::int64_t end = 0;

        bool operator==(const Piece&) const = default;
    };

    // Before cutting into pieces: each local speaker's stretches spoken alone,
    // gaps closed and short ones dropped, in every window (not deduplicated).
    static std::vector<Piece> stretches(const std::vector<TrackSegmentation::Window>& windows,
                                        std::int64_t trackSamples, const Settings& settings);

    // The pieces to embed, in window order. Refuses (AurenError::invalidInput)
    // a frame step, receptive field or window length below 1, a piece bound
    // shorter than the minimum, or values that are not finite.
    static std::vector<Piece> pieces(const std::vector<TrackSegmentation::Window>& windows,
                                     std::int64_t trackSamples, const Settings& settings);
};

}  // namespace auren
