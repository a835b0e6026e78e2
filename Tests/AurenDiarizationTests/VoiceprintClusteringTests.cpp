/*
 * Checks how voiceprints are grouped into speakers, using small hand-made vectors whose right
 * grouping is known. The first test clusters unit vectors by a threshold and by speaker counts,
 * and the second checks the normalising and the distance that go with it. The last two cover the
 * later step: a spread for one voice is estimated from neighbouring pairs, then clusters that do
 * not differ enough by that spread are merged. Labels are also checked for numbering by first
 * appearance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Support/Voiceprint/VoiceprintClustering.hpp"

namespace auren {
namespace VoiceprintClusteringTests {

// Three voices (A, B, C) far apart, two voiceprints each, interleaved:
// A B A C B C.
std::vector<std::vector<double>> threeVoices() {
    // Within a voice the cosine distance is about 0.005 or less, and between voices it is about
    // 0.95 or more. A threshold of 0.6 therefore finds three clusters, while 0.0001 lies below
    // even the closest pair and joins nothing.
    const std::vector<std::vector<double>> raw{
        {1.0, 0.05, 0.0}, {0.0, 1.0, 0.05}, {1.0, -0.05, 0.02}, {0.02, 0.0, 1.0}, {0.05, 1.0, 0.0}, {0.0, 0.03, 1.0},
    };
    std::vector<std::vector<double>> units;
    // Taken by value because the copy is scaled in place.
    for (auto vector : raw) {
        double norm = 0;
        // This sums the squares; the root is taken in the division below, which gives each vector
        // length 1.
        for (const double value : vector) norm += value * value;
        for (double& value : vector) value /= std::sqrt(norm);
        units.push_back(vector);
    }
    return units;
}

std::size_t clusterCount(const std::vector<std::size_t>& labels) {
    return std::set<std::size_t>(labels.begin(), labels.end()).size();
}

// Labels are 0, 1, ... in order of first appearance.
bool numberedInOrder(const std::vector<std::size_t>& labels) {
    // The smallest label not yet seen. The labels 0, 1, 0, 2 pass, while 0, 2 fails because 2
    // appears when only 1 may come next.
    std::size_t next = 0;
    for (const std::size_t label : labels) {
        if (label > next) return false;
        if (label == next) ++next;
    }
    return true;
}

TEST(VoiceprintClustering, ThresholdAndSpeakerCountsDecideTheClusters) {
    struct Case {
        std::string name;
        double threshold;
        // In the cases below the three values stand for minimum, maximum and exact count, in that
        // order.
        VoiceprintSpeakerCounts counts;
        std::size_t clusters;
        // False where more clusters than the three voices are expected, since some voice must then
        // be split and its pair cannot be required to agree.
        bool voicesKeptTogether;
    };
    const std::vector<Case> cases{
        {"threshold alone", 0.6, {}, 3, true},
        {"threshold 2 joins everything", 2.0, {}, 1, true},
        {"a tiny threshold joins nothing", 0.0001, {}, 6, false},
        {"exactly two", 0.6, {std::nullopt, std::nullopt, 2}, 2, true},
        {"exactly beats minimum and maximum", 0.6, {5, 1, 2}, 2, true},
        {"exactly more than there are voiceprints", 0.6, {std::nullopt, std::nullopt, 10}, 6, false},
        {"maximum below the threshold's count", 0.6, {std::nullopt, 2, std::nullopt}, 2, true},
        {"maximum above it changes nothing", 0.6, {std::nullopt, 5, std::nullopt}, 3, true},
        {"minimum above the threshold's count", 0.6, {4, std::nullopt, std::nullopt}, 4, false},
        {"minimum below it changes nothing", 0.6, {2, std::nullopt, std::nullopt}, 3, true},
        {"minimum wins over a smaller maximum", 0.6, {4, 2, std::nullopt}, 4, false},
    };
    const auto vectors = threeVoices();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto labels = VoiceprintClustering::cluster(vectors, test.threshold, test.counts);
        ASSERT_EQ(labels.size(), vectors.size());
        EXPECT_EQ(clusterCount(labels), test.clusters);
        EXPECT_TRUE(numberedInOrder(labels));
        if (test.voicesKeptTogether) {
            // The pairs follow the order A B A C B C: A is at 0 and 2, B at 1 and 4, C at 3 and 5.
            EXPECT_EQ(labels[0], labels[2]);
            EXPECT_EQ(labels[1], labels[4]);
            EXPECT_EQ(labels[3], labels[5]);
        }
    }
    // Empty input gives no labels, and a single voiceprint gets label 0 even when three speakers
    // are demanded: a count cannot exceed the number of voiceprints.
    EXPECT_TRUE(VoiceprintClustering::cluster({}, 0.6, {}).empty());
    EXPECT_EQ(VoiceprintClustering::cluster({{1.0, 0.0}}, 0.6, {std::nullopt, std::nullopt, 3}),
              std::vector<std::size_t>{0});
}

TEST(VoiceprintClustering, NormalisingCentresAndScalesEachDimension) {
    // The second dimension never varies; the third holds a zero vector's place.
    const std::vector<std::vector<float>> vectors{{1.0F, 5.0F, 2.0F}, {3.0F, 5.0F, 2.0F}, {2.0F, 5.0F, 2.0F}};
    // The first dimension holds 1, 3 and 2, so its mean is 2 and the vectors lie at -1, 1 and 0
    // before scaling to unit length. The other dimensions have no variation and must become 0
    // instead of a division by zero.
    const auto units = VoiceprintClustering::normalised(vectors);
    ASSERT_EQ(units.size(), 3U);
    EXPECT_EQ(units[0], (std::vector<double>{-1.0, 0.0, 0.0}));
    EXPECT_EQ(units[1], (std::vector<double>{1.0, 0.0, 0.0}));
    // This vector equals the mean, so nothing is left of it to scale; it must stay zero and not
    // turn into NaN.
    EXPECT_EQ(units[2], (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_DOUBLE_EQ(VoiceprintClustering::cosineDistance(units[0], units[1]), 2.0);
    // A zero vector has no direction; its distance is 1, midway between same (0) and opposite (2).
    EXPECT_DOUBLE_EQ(VoiceprintClustering::cosineDistance(units[0], units[2]), 1.0);
}

// Voiceprints of one voice (around 0) and, when `second` is not 0, of a
// second voice (around `second`) in turn, each with a wobble of its own; the
// neighbouring pairs are of one voice.
struct Voices {
    std::vector<std::vector<float>> vectors;
    std::vector<std::pair<std::size_t, std::size_t>> neighbours;
};

Voices voices(float second, std::size_t count) {
    Voices result;
    for (std::size_t i = 0; i < count; ++i) {
        const float centre = i % 2 == 0 ? 0.0F : second;
        const auto position = static_cast<double>(i);
        // The wobble is a fixed function of the index, at most 0.3 either way, so every run sees
        // the same points.
        result.vectors.push_back({centre + static_cast<float>(0.3 * std::sin(position * 12.9898)),
                                  centre + static_cast<float>(0.3 * std::cos(position * 78.233))});
        // Voices alternate, so the neighbour of one voice is two places back: 2 pairs with 0, and
        // 3 with 1.
        if (i >= 2) result.neighbours.emplace_back(i - 2, i);
    }
    return result;
}

TEST(VoiceprintClustering, PartsOfOneVoiceAreJoinedAndVoicesKeptApart) {
    struct Case {
        std::string name;
        float second;  // 0: every voiceprint is of one voice
        std::vector<std::size_t> labels;
        std::size_t minimum;
        std::size_t clusters;
    };
    const std::vector<Case> cases{
        {"one voice split by chance", 0.0F, {0, 1, 0, 1, 2, 2, 0, 1}, 1, 1},
        {"two voices", 5.0F, {0, 1, 0, 1, 0, 1, 0, 1}, 1, 2},
        {"two voices, one split", 5.0F, {0, 1, 0, 2, 0, 1, 0, 2}, 1, 2},
        {"one voice held at the minimum", 0.0F, {0, 1, 0, 1, 2, 2, 0, 1}, 2, 2},
        {"a single cluster", 0.0F, {0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Voices sample = voices(test.second, test.labels.size());
        const auto spread = VoiceprintClustering::speakerSpread(sample.vectors, sample.neighbours);
        // The labels given in the case are the starting clusters. Merging may go down to the
        // minimum but not below it, which is why the one-voice case with a minimum of 2 keeps two
        // clusters.
        const auto labels =
            VoiceprintClustering::mergedUnlessDistinct(sample.vectors, test.labels, spread, 3.0, test.minimum);
        EXPECT_EQ(clusterCount(labels), test.clusters);
        EXPECT_TRUE(numberedInOrder(labels));
        if (test.second > 0) {
            // Even places must share one label and odd places the other; together with the cluster
            // count of 2 this means the voices were not mixed.
            for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i], labels[i % 2]) << i;
        }
    }
}

TEST(VoiceprintClustering, OneVoicesSpreadComesFromNeighboursWhenThereAreEnough) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::size_t, std::size_t>> neighbours;
        std::vector<double> spread;
    };
    // Two voices 10 apart: their neighbours differ by 1, 2 and 3.
    const std::vector<std::vector<float>> vectors{{0.0F, 7.0F}, {1.0F, 7.0F}, {10.0F, 7.0F}, {12.0F, 7.0F},
                                                  {3.0F, 7.0F}};
    const std::vector<Case> cases{
        // Half the squares 0.5, 2, 4.5: median 2 over 0.455; the constant
        // dimension is held at the floor.
        {"three pairs", {{0, 1}, {2, 3}, {1, 4}}, {2.0 / 0.455, 1e-6}},
        // Too few pairs: the spread of all five (mean 5.2).
        {"one pair", {{0, 1}}, {(5.2 * 5.2 + 4.2 * 4.2 + 4.8 * 4.8 + 6.8 * 6.8 + 2.2 * 2.2) / 5.0, 1e-6}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto spread = VoiceprintClustering::speakerSpread(vectors, test.neighbours);
        ASSERT_EQ(spread.size(), 2U);
        // For the one-pair case the expected spread is 118.8 / 5 = 23.76, the mean squared
        // distance from the mean of all five values.
        EXPECT_NEAR(spread[0], test.spread[0], 1e-4);
        // The second dimension is 7 throughout, so it has no variation by either method and its
        // spread is exactly the floor, never zero.
        EXPECT_DOUBLE_EQ(spread[1], test.spread[1]);
    }
}

}  // namespace VoiceprintClusteringTests
}  // namespace auren
