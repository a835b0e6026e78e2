#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "AurenDiarization/Engine/AgglomerativeClustering.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace AgglomerativeClusteringTests {

using Labels = std::vector<std::size_t>;

// Three tight groups, interleaved: near (0,0), (10,0) and (0,20); the
// first two groups are the closest pair.
std::vector<std::vector<double>> threeGroups() {
    return {{0, 0}, {10, 0}, {0, 20}, {0.2, 0.1}, {10.1, 0.2}, {0.1, 20.2}, {-0.1, 0.1}};
}

TEST(AgglomerativeClustering, CutsAtTheThresholdAndAtACount) {
    const AgglomerativeClustering tree(threeGroups());
    EXPECT_EQ(tree.merges().size(), 6u);
    const struct {
        double threshold;
        Labels labels;
    } cuts[] = {
        {0.0, {0, 1, 2, 3, 4, 5, 6}},
        {1.0, {0, 1, 2, 0, 1, 2, 0}},
        {10.5, {0, 0, 1, 0, 0, 1, 0}},
        {100.0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& cut : cuts) EXPECT_EQ(tree.labelsAtThreshold(cut.threshold), cut.labels) << cut.threshold;
    const struct {
        std::size_t count;
        Labels labels;
    } counts[] = {
        {0, {0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 0, 0, 0, 0, 0, 0}},
        {2, {0, 0, 1, 0, 0, 1, 0}},
        {3, {0, 1, 2, 0, 1, 2, 0}},
        {7, {0, 1, 2, 3, 4, 5, 6}},
        {50, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& each : counts) EXPECT_EQ(tree.labelsForCount(each.count), each.labels) << each.count;
}

TEST(AgglomerativeClustering, LinksByTheDistanceBetweenCentroids) {
    // (-1,0) and (1,0) merge at 2 into the centroid (0,0), which lies 3 from
    // (0,3); single, average and complete linkage would all say sqrt(10).
    const AgglomerativeClustering tree({{-1, 0}, {0, 3}, {1, 0}});
    ASSERT_EQ(tree.merges().size(), 2u);
    EXPECT_EQ(tree.merges()[0].first, 0u);
    EXPECT_EQ(tree.merges()[0].second, 2u);
    EXPECT_DOUBLE_EQ(tree.merges()[0].distance, 2.0);
    EXPECT_EQ(tree.merges()[0].size, 2u);
    EXPECT_EQ(tree.merges()[1].size, 3u);
    EXPECT_NEAR(tree.merges()[1].distance, 3.0, 1e-12);
    EXPECT_EQ(tree.labelsAtThreshold(2.5), (Labels{0, 1, 0}));
}

TEST(AgglomerativeClustering, AMergeBelowAnEarlierOneDoesNotSplitTheCut) {
    // The first pair merges at 2 (the third point lies sqrt(4.24) from
    // each), its centroid (1,0) lies 1.8 from the third point. A cut at 1.9
    // must not join the third point to a pair that is itself not joined.
    const AgglomerativeClustering tree({{0, 0}, {2, 0}, {1, 1.8}});
    ASSERT_EQ(tree.merges().size(), 2u);
    EXPECT_DOUBLE_EQ(tree.merges()[0].distance, 2.0);
    EXPECT_NEAR(tree.merges()[1].distance, 1.8, 1e-12);
    EXPECT_EQ(tree.labelsAtThreshold(1.9), (Labels{0, 1, 2}));
    EXPECT_EQ(tree.labelsAtThreshold(2.0), (Labels{0, 0, 0}));
    EXPECT_EQ(tree.labelsForCount(2), (Labels{0, 0, 1}));
}

TEST(AgglomerativeClustering, HandlesFewPointsAndRefusesBadOnes) {
    EXPECT_EQ(AgglomerativeClustering({}).labelsAtThreshold(1), Labels{});
    EXPECT_EQ(AgglomerativeClustering({}).labelsForCount(2), Labels{});
    EXPECT_EQ(AgglomerativeClustering({{4, 2}}).labelsAtThreshold(1), Labels{0});
    EXPECT_EQ(AgglomerativeClustering({{1, 1}, {1, 1}}).labelsAtThreshold(0), (Labels{0, 0}));
    EXPECT_EQ(testsupport::thrownMessage([] { AgglomerativeClustering({{1, 2}, {1}}); }),
              "Clustered vectors differ in length.");
    EXPECT_EQ(testsupport::thrownMessage(
                  [] { AgglomerativeClustering({{1, 2}, {1, std::numeric_limits<double>::quiet_NaN()}}); }),
              "A clustered vector holds a value that is not a finite number.");
}

}  // namespace AgglomerativeClusteringTests
}  // namespace auren
