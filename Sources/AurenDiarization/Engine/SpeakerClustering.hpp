#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "AurenDiarization/Engine/VariationalBayesClustering.hpp"

namespace auren {

class PldaTransform;

// Who is who among a track's speaker embeddings: agglomerative clustering of
// the length-normalised embeddings (centroid linkage, cut at the threshold)
// starts VBx over the embeddings' PLDA-space vectors; each embedding goes to
// the speaker of its largest responsibility. A speaker-count hint that the
// outcome misses is then enforced with k-means on the normalised embeddings,
// started from the agglomerative tree cut at that count, and the
// responsibilities of a VBx pass started from those labels.
class SpeakerClustering {
public:
    struct Settings {
        double threshold = 0.6;
        VariationalBayesClustering::Settings vbx;
    };

    // As the diarizer resolves it: `exactly` alone, or a minimum and/or a
    // maximum; values of 0 mean no bound.
    struct CountHint {
        std::optional<std::size_t> exactly = std::nullopt;
        std::optional<std::size_t> minimum = std::nullopt;
        std::optional<std::size_t> maximum = std::nullopt;
    };

    struct Result {
        // Per embedding, speakers numbered 0, 1, ... in order of first use.
        std::vector<std::size_t> labels;
        // Per embedding, the responsibility of its speaker (0 to 1).
        std::vector<double> posteriors;
        // Per speaker, the mean of its embeddings as given.
        std::vector<std::vector<double>> centroids;
    };

    // The speaker count a hint asks of `found` speakers among `embeddings`
    // (never more than there are embeddings, at least 1 when there are any).
    static std::size_t targetCount(std::size_t found, std::size_t embeddings, const CountHint& hint);

    // Refuses (AurenError::invalidInput) embeddings the transform does not
    // take; no embeddings give an empty result.
    static Result cluster(const std::vector<std::vector<double>>& embeddings, const PldaTransform& plda,
                          const CountHint& hint, const Settings& settings);
};

}  // namespace auren
