#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace auren {

// The speaker-count limits of one clustering; each present value is above 0.
struct VoiceprintSpeakerCounts {
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
    std::optional<std::int64_t> exactly;
};

// Agglomerative clustering of voiceprints with average linkage on cosine
// distance (0 ... 2) in the track's own normalised space. Pure.
class VoiceprintClustering {
public:
    // Each dimension moved to mean 0 and standard deviation 1 over the given
    // vectors (a dimension that does not vary is left at 0), then every
    // vector scaled to length 1 (a zero vector stays zero).
    static std::vector<std::vector<double>> normalised(const std::vector<std::vector<float>>& vectors);

    // A cluster number for every vector, numbered 0, 1, ... in order of
    // first appearance. Clusters are merged while the closest two are within
    // `threshold`; an exact count, else the maximum and the minimum, override
    // the threshold (never more clusters than vectors).
    static std::vector<std::size_t> cluster(const std::vector<std::vector<double>>& unitVectors, double threshold,
                                            const VoiceprintSpeakerCounts& counts);

    // Each dimension's spread between two voiceprints of one speaker: from
    // the given pairs of neighbouring voiceprints (the median squared
    // difference, robust to the odd pair across a change of speaker) when
    // there are at least two, else the spread of all the vectors. Never 0.
    static std::vector<double> speakerSpread(const std::vector<std::vector<float>>& vectors,
                                             const std::vector<std::pair<std::size_t, std::size_t>>& neighbours);

    // Labels (as `cluster` gives them) with the two clusters least apart
    // merged while their separation stays under `bound` and more than
    // `minimumClusters` remain; renumbered in order of first appearance.
    // The separation of two clusters is the mean over the dimensions of the
    // squared difference of their means in units of `spread`, less what
    // chance alone gives two parts of one voice (1/na + 1/nb): about 0 for
    // one voice, whatever the clusters' sizes.
    static std::vector<std::size_t> mergedUnlessDistinct(const std::vector<std::vector<float>>& vectors,
                                                         std::vector<std::size_t> labels,
                                                         const std::vector<double>& spread, double bound,
                                                         std::size_t minimumClusters);

    static double cosineDistance(const std::vector<double>& a, const std::vector<double>& b);
};

}  // namespace auren
