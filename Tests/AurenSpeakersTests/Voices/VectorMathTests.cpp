/*
 * Pins down the results of the vector functions for ordinary and unusable input. Bad input is
 * reported in the return value: cosineDistance answers with its largest distance, weightedMean and
 * norm with an empty optional, and normalized with the vector it was given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Voices/VectorMath.hpp"

namespace auren {
namespace VectorMathTests {

using Vector = std::vector<float>;
using Items = std::vector<std::pair<Vector, double>>;
const double nanWeight = std::numeric_limits<double>::quiet_NaN();

// Vectors that cannot be compared (empty, all zeros, unequal lengths or holding NaN) get 2, the
// same as exact opposites, so they can never look close.
TEST(VectorMath, CosineDistanceOfComparableAndIncomparableVectors) {
    struct Case {
        std::string name;
        Vector a;
        Vector b;
        double expected;
    };
    const std::vector<Case> cases{
        {"itself", {0.3f, -1.7f, 2.9f}, {0.3f, -1.7f, 2.9f}, 0},
        {"its negation", {1, 2, 3}, {-1, -2, -3}, 2},
        {"orthogonal", {1, 0}, {0, 1}, 1},
        {"first all zeros", {0, 0}, {1, 0}, 2},
        {"second all zeros", {1, 0}, {0, 0}, 2},
        {"first empty", {}, {}, 2},
        {"second empty", {1}, {}, 2},
        {"lengths differ", {1, 0}, {1, 0, 0}, 2},
        {"not a number inside", {std::nanf(""), 1}, {1, 1}, 2},
        {"scaled copy", {1, 1}, {4, 4}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(VectorMath::cosineDistance(c.a, c.b), c.expected, 1e-12) << c.name;
        const double d = VectorMath::cosineDistance(c.a, c.b);
        // Checked apart from the tolerance above, because rounding can push a cosine slightly past
        // 1 and so make a distance just below 0.
        EXPECT_TRUE(d >= 0 && d <= 2) << c.name;
    }
}

// Items whose weight is zero, negative, NaN or infinite drop out before lengths are compared, so a
// skipped vector may have another length. Weights 3 and 1 on [4, 0] and [0, 4] give [12, 4] / 4 =
// [3, 1].
TEST(VectorMath, WeightedMeanSkipsUnusableWeightsAndRefusesUnequalVectors) {
    struct Case {
        std::string name;
        Items items;
        // Absent when no item is kept, when the kept vectors are empty or unequal, or when the sum
        // overflows: 3e38 times 1e300 is beyond a double.
        std::optional<Vector> expected;
    };
    const std::vector<Case> cases{
        {"two equal weights", {{{1, 0}, 1}, {{0, 1}, 1}}, Vector{0.5f, 0.5f}},
        {"one item", {{{2, 4}, 3}}, Vector{2, 4}},
        {"weights 3 and 1", {{{4, 0}, 3}, {{0, 4}, 1}}, Vector{3, 1}},
        {"weight 0 of another length skipped", {{{9, 9, 9}, 0}, {{1, 2}, 1}}, Vector{1, 2}},
        {"weight -1 skipped", {{{1, 2}, 1}, {{7}, -1}}, Vector{1, 2}},
        {"weight NaN skipped", {{{1, 2}, 1}, {{7}, nanWeight}}, Vector{1, 2}},
        {"weight infinite skipped", {{{1, 2}, 1}, {{7, 7}, std::numeric_limits<double>::infinity()}}, Vector{1, 2}},
        {"no items", {}, std::nullopt},
        {"every weight 0", {{{1, 0}, 0}, {{0, 1}, 0}}, std::nullopt},
        {"first kept vector empty", {{{}, 1}, {{1}, 1}}, std::nullopt},
        {"kept vectors differ in length", {{{1, 0}, 1}, {{1}, 1}}, std::nullopt},
        {"result not finite", {{{3e38f}, 1e300}, {{3e38f}, 1e300}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(VectorMath::weightedMean(c.items), c.expected) << c.name;
}

// An empty vector has norm 0, while an infinite or NaN component gives no norm at all.
TEST(VectorMath, NormAndUnitScaling) {
    EXPECT_EQ(VectorMath::norm({3, 4}), 5.0);
    EXPECT_EQ(VectorMath::norm({}), 0.0);
    EXPECT_EQ(VectorMath::norm({std::numeric_limits<float>::infinity()}), std::nullopt);
    EXPECT_EQ(VectorMath::norm({std::nanf("")}), std::nullopt);
    // A zero vector comes back unchanged, since dividing by its norm would produce NaN.
    EXPECT_EQ(VectorMath::normalized({0, 0}), (Vector{0, 0}));
    EXPECT_EQ(VectorMath::normalized({3, 4}), (Vector{0.6f, 0.8f}));
    const Vector infinite{std::numeric_limits<float>::infinity(), 1};
    EXPECT_EQ(VectorMath::normalized(infinite), infinite);
    // Float32 squares that overflow a float stay finite in 64-bit sums.
    EXPECT_NEAR(*VectorMath::norm({3e20f, 4e20f}) / 5e20, 1.0, 1e-6);
}

}  // namespace VectorMathTests
}  // namespace auren
