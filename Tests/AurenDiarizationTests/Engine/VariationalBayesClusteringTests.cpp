/*
 * Checks the clustering by closed-form arithmetic for one iteration, by made-up groups it must
 * separate, and by the limits and input it must stop at or refuse. The tests pass vectors, a
 * variance per axis, a starting speaker per vector and settings to run, then read back
 * responsibilities (a row per vector, a column per speaker), speaker weights and one lower bound
 * per iteration. Speakers keep the numbers of the starting labels, so results can be compared with
 * them directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "AurenDiarization/Engine/VariationalBayesClustering.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace VariationalBayesClusteringTests {

using Settings = VariationalBayesClustering::Settings;

// On equal values max_element gives the first, so the lowest speaker number wins.
std::size_t winner(const std::vector<double>& row) {
    return static_cast<std::size_t>(std::max_element(row.begin(), row.end()) - row.begin());
}

// Two one-value vectors, 2 and -2, phi 1, starting responsibilities 3:1
// (smoothing ln 3). Both speakers then hold a count of 1 and a weighted
// sum of 3/4 * 2 - 1/4 * 2 = +-1, so
//   invL = 1 / (1 + r), alpha = +-r invL, r = Fa/Fb,
//   log p[0][0] - log p[0][1] = Fa * 4 alpha[0].
TEST(VariationalBayesClustering, OneIterationMatchesTheHandComputedUpdate) {
    // With Fa and Fb equal, a swap of the two would not show; the other rows, with ratios 2 and
    // 0.0875, reveal it. In the first row r = 1 and invL = alpha = 1/2, so own - other = 4 * 1/2 =
    // 2 and the first responsibility is 1 / (1 + e^-2), about 0.881.
    const struct {
        double fa, fb;
    } cases[] = {{1.0, 1.0}, {0.5, 0.25}, {0.07, 0.8}};
    for (const auto& each : cases) {
        Settings settings{.fa = each.fa, .fb = each.fb, .maxIterations = 1, .initialSmoothing = std::log(3.0)};
        const auto result = VariationalBayesClustering::run({{2.0}, {-2.0}}, {1.0}, {0, 1}, settings);
        const double r = each.fa / each.fb, invL = 1 / (1 + r), alpha = r * invL;
        // Log density of a vector under a standard normal. Its square is 4 for both 2 and -2, so
        // one g serves both; it cancels in the responsibilities but counts in the lower bound.
        const double g = -0.5 * (4 + std::log(2 * std::numbers::pi));
        const double own = each.fa * (2 * alpha - 0.5 * (invL + alpha * alpha) + g);
        const double other = each.fa * (-2 * alpha - 0.5 * (invL + alpha * alpha) + g);
        const double first = 1 / (1 + std::exp(other - own));
        ASSERT_EQ(result.responsibilities.size(), 2u);
        EXPECT_NEAR(result.responsibilities[0][0], first, 1e-12) << each.fa;
        EXPECT_NEAR(result.responsibilities[0][1], 1 - first, 1e-12);
        EXPECT_NEAR(result.responsibilities[1][1], first, 1e-12);
        EXPECT_NEAR(result.weights[0], 0.5, 1e-12);
        EXPECT_NEAR(result.weights[1], 0.5, 1e-12);
        // By symmetry both vectors have the same evidence, hence the first factor of 2 below; the
        // later one counts the two speakers' equal terms. Leaving out the 1e-8 would move the
        // bound by about 4e-8, more than the 1e-9 allowed.
        const double evidence = std::log(0.5 + 1e-8) + std::log(std::exp(own) + std::exp(other));
        const double bound = 2 * evidence + each.fb * 0.5 * 2 * (std::log(invL) - invL - alpha * alpha + 1);
        ASSERT_EQ(result.lowerBounds.size(), 1u);
        EXPECT_NEAR(result.lowerBounds[0], bound, 1e-9) << each.fa;
    }
}

// Three groups of 32-value PLDA-space vectors around means of +-2 (the sign
// of axis d is bit g of d for group g, so any two means differ on half the
// axes), the first group wrongly split at the start (two of its vectors on a
// fourth speaker).
TEST(VariationalBayesClustering, SeparatesWellSeparatedGroupsAndAbsorbsASplitOne) {
    constexpr std::size_t dimension = 32;
    std::vector<std::vector<double>> features;
    std::vector<std::size_t> labels, groups;
    for (std::size_t member = 0; member < 8; ++member) {
        for (std::size_t group = 0; group < 3; ++group) {
            std::vector<double> vector(dimension);
            for (std::size_t d = 0; d < dimension; ++d) {
                const double mean = (d >> group) & 1 ? 2.0 : -2.0;
                // A sine in place of random noise keeps the data the same on every run. Two group
                // means differ by 4 on 16 axes, so they lie 16 apart, while two members of one
                // group differ by at most 0.6 an axis, under 3.4 in all.
                vector[d] = mean + 0.3 * std::sin(static_cast<double>(7 * member + 3 * d + group));
            }
            features.push_back(vector);
            groups.push_back(group);
            // Speaker 0 starts with six vectors of group 0 and speaker 3 with two; the checks
            // below want those two moved to speaker 0 and speaker 3's weight close to 0.
            labels.push_back(group == 0 && member >= 6 ? 3 : group);
        }
    }
    std::vector<double> phi(dimension);
    for (std::size_t d = 0; d < dimension; ++d) phi[d] = 4.0 / (1.0 + static_cast<double>(d) / dimension);
    const auto result = VariationalBayesClustering::run(features, phi, labels, Settings{});
    ASSERT_EQ(result.weights.size(), 4u);
    for (std::size_t t = 0; t < features.size(); ++t) {
        EXPECT_EQ(winner(result.responsibilities[t]), groups[t]) << t;
        EXPECT_GT(result.responsibilities[t][groups[t]], 0.95) << t;
    }
    EXPECT_LT(result.weights[3], 1e-3);
    EXPECT_LE(result.lowerBounds.size(), 20u);
    // An iteration of variational Bayes does not lower the bound; the 1e-9 leaves room for
    // rounding.
    for (std::size_t i = 1; i < result.lowerBounds.size(); ++i) {
        EXPECT_GE(result.lowerBounds[i], result.lowerBounds[i - 1] - 1e-9) << i;
    }
}

TEST(VariationalBayesClustering, StopsAtTheIterationLimit) {
    Settings settings;
    settings.epsilon = -1e300;  // never converged
    const auto result = VariationalBayesClustering::run({{1, 0}, {0.9, 0.1}, {-1, 0}}, {2, 1}, {0, 0, 1}, settings);
    // The settings leave maxIterations at its default, which is where the 20 comes from.
    EXPECT_EQ(result.lowerBounds.size(), 20u);
    // No vectors at all is not an error: the result simply has no rows.
    EXPECT_TRUE(VariationalBayesClustering::run({}, {1}, {}, Settings{}).responsibilities.empty());
}

TEST(VariationalBayesClustering, RefusesBadInput) {
    const double nan = std::nan("");
    // Each row departs in one place from a valid call with the vector {1}, variance 1 and label 0,
    // so the sentence shows which check answered.
    const struct {
        const char* name;
        std::vector<std::vector<double>> features;
        std::vector<double> phi;
        std::vector<std::size_t> labels;
        std::function<void(Settings&)> change;
        const char* message;
    } cases[] = {
        {"Fa 0", {{1}}, {1}, {0}, [](auto& s) { s.fa = 0; },
         "The clustering settings Fa and Fb must be numbers greater than 0."},
        {"Fb NaN", {{1}}, {1}, {0}, [nan](auto& s) { s.fb = nan; },
         "The clustering settings Fa and Fb must be numbers greater than 0."},
        {"no iteration", {{1}}, {1}, {0}, [](auto& s) { s.maxIterations = 0; },
         "The clustering needs at least one iteration and a finite smoothing."},
        {"negative phi", {{1}}, {-1}, {0}, [](auto&) {},
         "The clustering's speaker variances must be finite and not negative."},
        {"labels short", {{1}, {2}}, {1}, {0}, [](auto&) {},
         "The clustering needs one starting speaker per vector."},
        {"vector too long", {{1, 2}}, {1}, {0}, [](auto&) {},
         "A clustered vector has the wrong length or a value that is not finite."},
        {"vector NaN", {{nan}}, {1}, {0}, [](auto&) {},
         "A clustered vector has the wrong length or a value that is not finite."},
    };
    for (const auto& each : cases) {
        Settings settings;
        each.change(settings);
        EXPECT_EQ(testsupport::thrownMessage(
                      [&] { VariationalBayesClustering::run(each.features, each.phi, each.labels, settings); }),
                  each.message)
            << each.name;
    }
}

}  // namespace VariationalBayesClusteringTests
}  // namespace auren
