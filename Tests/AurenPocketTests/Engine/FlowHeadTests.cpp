/*
 * Checks FlowHead and EndHead on small random weights against the plain loops of FlowReference.
 * TinyHeads writes one set of tensors to a file and loads it through the engine's conversion,
 * while the references read the same tensors straight from memory, so a mismatch can come from
 * loading as well as from the arithmetic. Random rows stand in for the condition, and seeded
 * generators let a test replay the noise that the head drew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AurenPocket/Engine/EndHead.hpp"
#include "AurenPocket/Engine/FlowHead.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "FlowReference.hpp"
#include "Support/StorageTestSupport.hpp"
#include "TinyPocketModel.hpp"

namespace auren {
namespace FlowHeadTests {

const std::string headPrefix = "flow_lm.flow_net.";
constexpr std::int64_t rowWidth = 32;
constexpr std::int64_t latentWidth = 8;
constexpr double voiceTemperature = 0.7;

// Random heads of the engine's shape (rows of width 32), written as
// safetensors and loaded as the engine loads them (converted to GGUF).
struct TinyHeads {
    explicit TinyHeads(bool storedFrequencies) {
        // The fixed seed makes the tensors the same on each run. The flow head is drawn before the
        // end head from one generator, so a change to the first also changes the numbers of the
        // second.
        SeededGenerator generator(5);
        TinyPocketModel::addRandomFlowHead(tensors, headPrefix, latentWidth, 16, rowWidth, 2, 16, storedFrequencies,
                                           generator);
        TinyPocketModel::addRandomEndHead(tensors, "flow_lm.", rowWidth, generator);
        TinyPocketModel::writeSafetensors(folder / "model.safetensors", tensors);
        // The file has to be written before it can be loaded.
        weights = std::make_unique<PocketWeights>(
            TinyPocketModel::loadConverted(folder / "model.safetensors"));
    }
    // Declared before the weights, so the folder is destroyed after them.
    testsupport::TemporaryFolder folder;
    TinyPocketModel::Tensors tensors;
    std::unique_ptr<PocketWeights> weights;
};

// The same seed gives the same row, so a test can name its input by a number.
std::vector<float> randomRow(std::uint64_t seed) {
    SeededGenerator generator(seed);
    std::vector<float> row(rowWidth);
    for (float& value : row) value = static_cast<float>(generator.normal());
    return row;
}

struct SampleCase {
    std::string name;
    int steps;
    bool storedFrequencies;
};

// The latent starts from the seed's normal numbers scaled to variance 0.7
// and takes the steps of the plain reference.
TEST(FlowHead, SamplesTheReferenceLatentFromTheSeededNoise) {
    const std::vector<SampleCase> cases{
        {"one step, stored frequencies", 1, true},
        {"two steps, computed frequencies", 2, false},
    };
    // The cases differ both in step count and in whether the frequencies are in the file. The
    // reference computes its frequencies in either case, so stored ones must agree with the
    // formula.
    for (const auto& row : cases) {
        const TinyHeads heads(row.storedFrequencies);
        const FlowHead head(*heads.weights, headPrefix, row.steps);
        EXPECT_EQ(head.latentWidth(), latentWidth);
        const std::vector<float> condition = randomRow(3);

        SeededGenerator generator(99);
        const std::vector<float> latent = head.sample(condition, generator, voiceTemperature, 2);

        // A second generator with the same seed replays the draws of sample. This holds only while
        // sample takes one normal number per latent element, in order, and draws nothing before
        // them.
        SeededGenerator referenceNoise(99);
        std::vector<double> noise(latentWidth);
        // The temperature is a variance, so the factor is its square root, about 0.837. Rounding
        // to float gives the reference the same starting values as a float latent.
        for (double& value : noise)
            value = static_cast<double>(static_cast<float>(referenceNoise.normal() * std::sqrt(0.7)));
        const std::vector<double> expected = FlowReference::flowSample(
            heads.tensors, headPrefix, {condition.begin(), condition.end()}, noise, row.steps);
        // A wrong size stops the test here, before the loop could index past the end.
        ASSERT_EQ(latent.size(), expected.size()) << row.name;
        for (std::size_t index = 0; index < expected.size(); ++index) {
            // The bound is absolute near zero and relative for large values: 2e-4 for an expected
            // 0, 8e-4 for an expected 3.
            EXPECT_NEAR(latent[index], expected[index], 2e-4 * (1.0 + std::abs(expected[index]))) << row.name << index;
        }
    }
}

TEST(FlowHead, TheSameSeedGivesTheSameLatentAndAnotherSeedAnother) {
    const TinyHeads heads(true);
    const FlowHead head(*heads.weights, headPrefix);
    const std::vector<float> condition = randomRow(4);
    SeededGenerator first(1);
    SeededGenerator again(1);
    SeededGenerator other(2);
    const std::vector<float> latent = head.sample(condition, first, voiceTemperature, 1);
    // The last argument is 2 here and 1 above, and the latent must still be equal to the last bit.
    EXPECT_EQ(head.sample(condition, again, voiceTemperature, 2), latent);
    EXPECT_NE(head.sample(condition, other, voiceTemperature, 1), latent);
    // The generator moves on: the next frame draws other noise.
    EXPECT_NE(head.sample(condition, first, voiceTemperature, 1), latent);
}

// The linear layers kept as F16 (the engine's default) give, from the same
// noise, a latent within 1 % of the largest element of the F32 head's, over
// one step and two.
TEST(FlowHead, HalfWeightsStayCloseToTheFullOnes) {
    const TinyHeads heads(true);
    const std::vector<float> condition = randomRow(6);
    for (const int steps : {1, 2}) {
        const FlowHead full(*heads.weights, headPrefix, steps);
        const FlowHead half(*heads.weights, headPrefix, steps, PocketMatrices::Storage::half);
        SeededGenerator generator(8);
        std::vector<float> noise(latentWidth);
        // The noise is drawn once and handed to both heads through run, so the weights' storage is
        // the only intended source of a difference.
        generator.fillNormal(noise.data(), noise.size(), voiceTemperature);
        const std::vector<float> exact = full.run(condition, noise, 1);
        const std::vector<float> halved = half.run(condition, noise, 2);
        ASSERT_EQ(halved.size(), exact.size());
        double largest = 0.0;
        for (const float value : exact) largest = std::max(largest, double(std::abs(value)));
        for (std::size_t index = 0; index < exact.size(); ++index) {
            // The bound is tied to the largest element, not to each element, so that small ones
            // are not held to a tiny error. A largest value of 2 allows 0.02 everywhere.
            EXPECT_NEAR(halved[index], exact[index], 0.01 * largest) << steps << " steps, " << index;
        }
        // Without this check the test would also pass if the storage setting were ignored and both
        // heads ran the same weights.
        EXPECT_NE(halved, exact) << "the F16 weights are used";
    }
}

TEST(EndHead, NormalisesTheRowAndReadsTheEndLogitOfTheReference) {
    const TinyHeads heads(true);
    const EndHead end(*heads.weights, "flow_lm.", rowWidth);
    for (const std::uint64_t seed : {7u, 8u, 9u}) {
        const std::vector<float> row = randomRow(seed);
        const EndHead::Reading reading = end.read(row);
        // The epsilon 1e-5 is the one the transformer layers' norms use, not the 1e-6 of the flow
        // head's blocks.
        const std::vector<double> normed = FlowReference::layerNorm(
            {row.begin(), row.end()}, FlowReference::tensorValues(heads.tensors, "flow_lm.out_norm.weight"),
            FlowReference::tensorValues(heads.tensors, "flow_lm.out_norm.bias"), 1e-5);
        // The logit is computed from the normalised row, not from the raw one.
        const std::vector<double> logit = FlowReference::linearWithBias(heads.tensors, "flow_lm.out_eos", normed);
        ASSERT_EQ(reading.normalized.size(), normed.size());
        for (std::size_t index = 0; index < normed.size(); ++index) {
            EXPECT_NEAR(reading.normalized[index], normed[index], 1e-5);
        }
        EXPECT_NEAR(reading.logit, logit[0], 1e-5);
        // The row ends only when its logit is strictly above the threshold: a threshold 0.01 lower
        // ends it, an equal one does not.
        EXPECT_EQ(EndHead::ends(reading, reading.logit - 0.01f), true);
        EXPECT_EQ(EndHead::ends(reading, reading.logit), false);
    }
}

}  // namespace FlowHeadTests
}  // namespace auren

