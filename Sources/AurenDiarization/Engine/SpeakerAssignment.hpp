#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AurenDiarization/Engine/EmbeddingPlan.hpp"
#include "AurenDiarization/Engine/TrackSegmentation.hpp"

namespace auren {

// From the clustered pieces back to the track: each window's local speaker
// goes to the track speaker whose pieces its active frames overlap the most
// (none when they overlap no piece), and each track speaker's active frames
// become segments.
class SpeakerAssignment {
public:
    struct Geometry {
        std::int64_t frameStep = 1;
        std::int64_t receptiveField = 1;
        std::int64_t trackSamples = 0;
    };

    struct Span {
        std::size_t speaker = 0;
        // Samples of the track, end excluded.
        std::int64_t start = 0;
        std::int64_t end = 0;

        bool operator==(const Span&) const = default;
    };

    // `pieceSpeakers[p]`: the track speaker (below `speakers`) of `pieces[p]`.
    // Result [w][s] as TrackActivity::combine takes it. Refuses
    // (AurenError::invalidInput) lists of unequal length or a speaker out of
    // range.
    static std::vector<std::vector<int>> localSpeakers(const std::vector<TrackSegmentation::Window>& windows,
                                                       const std::vector<EmbeddingPlan::Piece>& pieces,
                                                       const std::vector<std::size_t>& pieceSpeakers,
                                                       std::size_t speakers, const Geometry& geometry);

    // Each speaker's runs of active track frames (frame j standing for the
    // middle `frameStep` samples of what it sees), cut to the track, runs of
    // one speaker less than `gapSamples` apart joined (with `keepApart`, only
    // where no other speaker is active in between); ordered by start, then
    // speaker.
    static std::vector<Span> spans(const std::vector<std::vector<bool>>& active, const Geometry& geometry,
                                   std::int64_t gapSamples, bool keepApart = false);
};

}  // namespace auren
