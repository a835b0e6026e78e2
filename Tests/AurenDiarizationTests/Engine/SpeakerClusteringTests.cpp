/*
 * Checks how speaker embeddings are grouped into speakers and how a hint about the number of
 * speakers bends the result. The tests share two builders: one makes a diagonal PLDA model, the
 * other 24 synthetic embeddings whose voice can be read from their index. The count rule is first
 * tested alone on plain numbers, then through whole clustering runs. Because the right voice of
 * embedding t is t % 3, labels, centroids and merges are checked by index arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "AurenDiarization/Engine/PldaTransform.hpp"
#include "AurenDiarization/Engine/SpeakerClustering.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SpeakerClusteringTests {

using Hint = SpeakerClustering::CountHint;
// A multiple of 8, so bits 0 to 2 of an axis index take each combination equally often and the
// voices' sign patterns stay balanced. The refusal message in the last test spells out 16 and has
// to change with it.
constexpr std::size_t dimension = 16;

// Identity transform, PLDA scaling by 3, across-speaker variances from 10
// down to about 5.
PldaTransform smallPlda() {
    PldaTransform::Arrays arrays;
    arrays.mean1.assign(dimension, 0);
    arrays.mean2.assign(dimension, 0);
    arrays.mu.assign(dimension, 0);
    arrays.lda.assign(dimension * dimension, 0);
    arrays.tr.assign(dimension * dimension, 0);
    for (std::size_t d = 0; d < dimension; ++d) {
        // Only the diagonals are filled, entry 17 for d = 1, so the matrices read the same by rows
        // and by columns.
        arrays.lda[d * dimension + d] = 1;
        arrays.tr[d * dimension + d] = 3;
        arrays.psi.push_back(10.0 / (1.0 + static_cast<double>(d) / dimension));
    }
    return PldaTransform(arrays);
}

// Eight embeddings of each of three voices, interleaved (embedding t is of
// voice t % 3); voice g's values are 5 * (+-1) with the sign of axis d set
// by bit g of d, plus a little variation.
std::vector<std::vector<double>> threeVoices() {
    std::vector<std::vector<double>> embeddings;
    for (std::size_t member = 0; member < 8; ++member) {
        // The voice loop is the inner one, which gives index 3 * member + voice; swapping the
        // loops would break each check that uses t % 3.
        for (std::size_t voice = 0; voice < 3; ++voice) {
            std::vector<double> embedding(dimension);
            for (std::size_t d = 0; d < dimension; ++d) {
                // Axis 5 (binary 101) is +5 for voices 0 and 2 and -5 for voice 1. Any two voices
                // differ in sign on 8 of the 16 axes, by 10 each, so they lie about 28 apart. The
                // sine adds at most 1 either way and can't flip a sign.
                embedding[d] = 5 * (((d >> voice) & 1) ? 1.0 : -1.0) +
                               std::sin(static_cast<double>(7 * member + 3 * d + voice));
            }
            embeddings.push_back(embedding);
        }
    }
    return embeddings;
}

// An exact count wins over what was found, a 0 in the hint counts as not given, and the number of
// embeddings caps the result: exactly 30 with 4 embeddings gives 4.
TEST(SpeakerClustering, TargetCountFollowsTheHint) {
    // When the minimum lies above the maximum, the bound that the found count breaks decides: with
    // 5 and 4, a found 3 rises to 5 and a found 6 drops to 4.
    const struct {
        std::size_t found, embeddings;
        Hint hint;
        std::size_t target;
    } cases[] = {
        {3, 24, {}, 3},
        {3, 24, {.exactly = 2}, 2},
        {3, 24, {.exactly = 5}, 5},
        {3, 24, {.exactly = 0, .minimum = 4}, 4},
        {3, 24, {.minimum = 2}, 3},
        {3, 24, {.minimum = 4}, 4},
        {3, 24, {.maximum = 2}, 2},
        {3, 24, {.maximum = 4}, 3},
        {3, 24, {.minimum = 0, .maximum = 0}, 3},
        {3, 24, {.minimum = 5, .maximum = 4}, 5},
        {6, 24, {.minimum = 5, .maximum = 4}, 4},
        {3, 4, {.exactly = 30}, 4},
        {1, 1, {.minimum = 2}, 1},
        {0, 0, {.exactly = 3}, 0},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(SpeakerClustering::targetCount(each.found, each.embeddings, each.hint), each.target)
            << each.found << " of " << each.embeddings;
    }
}

TEST(SpeakerClustering, FindsThreeWellSeparatedVoices) {
    const auto embeddings = threeVoices();
    const auto result = SpeakerClustering::cluster(embeddings, smallPlda(), {}, {});
    ASSERT_EQ(result.labels.size(), embeddings.size());
    for (std::size_t t = 0; t < embeddings.size(); ++t) {
        // Exact equality also pins the numbering: speakers are numbered in the order in which they
        // first appear.
        EXPECT_EQ(result.labels[t], t % 3) << t;
        EXPECT_GT(result.posteriors[t], 0.9) << t;
        EXPECT_LE(result.posteriors[t], 1.0) << t;
    }
    // Centroids in the embeddings' own space.
    ASSERT_EQ(result.centroids.size(), 3u);
    for (std::size_t d = 0; d < dimension; ++d) {
        double sum = 0;
        // Voice 1 holds embeddings 1, 4, ... 22, eight in all, hence the division by 8.
        for (std::size_t t = 1; t < embeddings.size(); t += 3) sum += embeddings[t][d];
        EXPECT_NEAR(result.centroids[1][d], sum / 8, 1e-12) << d;
    }
}

TEST(SpeakerClustering, EnforcesTheSpeakerCountOfAHint) {
    const auto embeddings = threeVoices();
    const auto plda = smallPlda();
    // The voices found without a hint number three, so the cases cover a count that already fits,
    // merging down to 2 and 1, splitting up to 4 and 5, and a request for 40 that stops at one
    // speaker per embedding.
    const struct {
        Hint hint;
        std::size_t speakers;
    } cases[] = {
        {{.exactly = 3}, 3}, {{.minimum = 2, .maximum = 5}, 3}, {{.exactly = 2}, 2}, {{.maximum = 1}, 1},
        {{.exactly = 4}, 4}, {{.minimum = 5}, 5},                {{.exactly = 40}, 24},
    };
    for (const auto& each : cases) {
        const auto result = SpeakerClustering::cluster(embeddings, plda, each.hint, {});
        ASSERT_EQ(result.labels.size(), embeddings.size());
        EXPECT_EQ(result.centroids.size(), each.speakers);
        // Counting the distinct labels as well as the centroids shows that no speaker is left
        // without an embedding.
        EXPECT_EQ(std::set<std::size_t>(result.labels.begin(), result.labels.end()).size(), each.speakers);
        // Fewer speakers than voices: no voice split; more: no speaker mixes voices.
        for (std::size_t t = 0; t < embeddings.size(); ++t) {
            EXPECT_GE(result.posteriors[t], 0.0);
            EXPECT_LE(result.posteriors[t], 1.0);
            for (std::size_t u = 0; u < embeddings.size(); ++u) {
                // With exactly 3 speakers this check and the next both apply, so labels and voices
                // must match one to one.
                if (each.speakers <= 3 && t % 3 == u % 3) {
                    EXPECT_EQ(result.labels[t], result.labels[u]) << t << "," << u;
                }
                if (each.speakers >= 3 && result.labels[t] == result.labels[u]) {
                    EXPECT_EQ(t % 3, u % 3) << t << "," << u;
                }
            }
        }
    }
}

TEST(SpeakerClustering, HandlesFewEmbeddingsAndRefusesWrongOnes) {
    const auto plda = smallPlda();
    // No embeddings give an empty result even when an exact count is asked for.
    const auto none = SpeakerClustering::cluster({}, plda, {.exactly = 2}, {});
    EXPECT_TRUE(none.labels.empty());
    EXPECT_TRUE(none.centroids.empty());
    const std::vector<std::vector<double>> one = {threeVoices().front()};
    const auto single = SpeakerClustering::cluster(one, plda, {.minimum = 2}, {});
    EXPECT_EQ(single.labels, std::vector<std::size_t>{0});
    // The centroid of a lone embedding is compared exactly, so it must come back without rounding
    // from a trip through the transform.
    EXPECT_EQ(single.centroids, one);
    EXPECT_DOUBLE_EQ(single.posteriors.at(0), 1.0);
    EXPECT_EQ(testsupport::thrownMessage([&] { SpeakerClustering::cluster({{1, 2}}, plda, {}, {}); }),
              "A speaker embedding has 2 values where 16 belong.");
}

}  // namespace SpeakerClusteringTests
}  // namespace auren
