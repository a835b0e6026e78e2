/*
 * Checks FlowModel as a whole on a tiny random model, first its layer caches and then its first
 * latent. A test starts a state, prefills it with voice rows and then text rows, and takes one
 * step, with the state carrying the caches from call to call. The expected caches come from
 * separate FlowTransformerLayer objects fed with the same rows in the same order. The expected
 * latent comes from the same model with full weights.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AurenPocket/Engine/FlowModel.hpp"
#include "AurenPocket/Engine/FlowTransformerLayer.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "Support/StorageTestSupport.hpp"
#include "TinyPocketModel.hpp"

namespace auren {
namespace FlowModelTests {

constexpr std::int64_t modelWidth = 32;
constexpr std::int64_t latentWidth = 8;
constexpr int layerCount = 3;

// A random flow model of three layers, width 32 and two heads.
struct TinyFlowModel {
    // All tensors are drawn from one generator in a fixed order, so inserting or moving a draw
    // changes the values of those after it.
    TinyFlowModel() {
        SeededGenerator generator(43);
        // The table has 10 rows, so text ids run from 0 to 9. The ids 1, 4 and 9 used below
        // include the last one.
        tensors["flow_lm.conditioner.embed.weight"] = {
            {10, modelWidth}, TinyPocketModel::randomValues(generator, 10 * modelWidth, 1.0)};
        for (int layer = 0; layer < layerCount; ++layer) {
            TinyPocketModel::addRandomLayer(tensors, prefix(layer), modelWidth, 4 * modelWidth, true, generator);
        }
        TinyPocketModel::addRandomLinear(tensors, "flow_lm.input_linear", modelWidth, latentWidth, generator);
        tensors["flow_lm.bos_emb"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 1.0)};
        tensors["flow_lm.emb_mean"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 0.1)};
        tensors["flow_lm.emb_std"] = {{latentWidth}, TinyPocketModel::randomValues(generator, latentWidth, 0.1, 1.0)};
        TinyPocketModel::addRandomEndHead(tensors, "flow_lm.", modelWidth, generator);
        TinyPocketModel::addRandomFlowHead(tensors, "flow_lm.flow_net.", latentWidth, 16, modelWidth, 1, 16, true,
                                           generator);
        TinyPocketModel::writeSafetensors(folder / "model.safetensors", tensors);
    }
    // The trailing dot is part of the prefix, because tensor names are appended to it directly:
    // layer 1 gives "flow_lm.transformer.layers.1.".
    static std::string prefix(int layer) { return "flow_lm.transformer.layers." + std::to_string(layer) + "."; }
    // Each call loads the file again, so the fixture, which owns the folder, must still exist when
    // it is called.
    PocketWeights weights() const {
        return TinyPocketModel::loadConverted(folder / "model.safetensors");
    }
    testsupport::TemporaryFolder folder;
    TinyPocketModel::Tensors tensors;
};

// A failed ASSERT returns from this helper only; the calling test goes on to its next stage. The
// text in `when` tells which stage failed.
void expectCachesMatch(const FlowModel::State& state, const std::vector<FlowLayerCache>& expected,
                       const std::string& when) {
    ASSERT_EQ(state.layers.size(), expected.size()) << when;
    for (std::size_t layer = 0; layer < expected.size(); ++layer) {
        // Lengths and sizes are compared before the elements, so the loop below does not read past
        // a shorter cache.
        ASSERT_EQ(state.layers[layer].length, expected[layer].length) << when << ", layer " << layer;
        ASSERT_EQ(state.layers[layer].keys.size(), expected[layer].keys.size()) << when;
        for (std::size_t index = 0; index < expected[layer].keys.size(); ++index) {
            ASSERT_NEAR(state.layers[layer].keys[index], expected[layer].keys[index], 1e-4)
                << when << ", layer " << layer << ", key " << index;
            ASSERT_NEAR(state.layers[layer].values[index], expected[layer].values[index], 1e-4)
                << when << ", layer " << layer << ", value " << index;
        }
    }
}

// The model runs all its layers in one graph: each layer keeps what it keeps
// when the layers run one by one, after the voice's state, the text and a
// frame (whose row comes from the begin latent through input_linear).
TEST(FlowModel, AllLayersInOneGraphKeepWhatLayersRunOneByOneKeep) {
    const TinyFlowModel model;
    const PocketWeights weights = model.weights();
    // Full storage keeps quantisation out of the comparison, which the 1e-4 bound on the caches
    // would not allow for.
    FlowModel flow(weights, {2, 1, PocketMatrices::Storage::full});
    std::vector<FlowTransformerLayer> layers;
    for (int layer = 0; layer < layerCount; ++layer) {
        layers.emplace_back(weights, TinyFlowModel::prefix(layer), FlowTransformerLayer::Shape{modelWidth, 2});
    }
    std::vector<FlowLayerCache> expected(layerCount);
    // Runs the rows through the layers in order, the output of one being the input of the next.
    // The caches in `expected` stay between calls, so this must be called once for each prefill or
    // step of the model, with the same rows and in the same order. The last layer's output is
    // dropped, as only the caches are compared.
    const auto oneByOne = [&](std::vector<float> rows) {
        for (int layer = 0; layer < layerCount; ++layer) rows = layers[layer].forward(rows, expected[layer], 1);
    };
    SeededGenerator generator(3);
    // Four rows of width 32, joined into 128 floats.
    const std::vector<float> voice = TinyPocketModel::randomValues(generator, 4 * modelWidth, 1.0);
    FlowModel::State state = flow.start();
    flow.prefill(state, voice, 2);
    oneByOne(voice);
    expectCachesMatch(state, expected, "after the voice");
    const std::vector<float> text = flow.textRows({1, 4, 9});
    flow.prefill(state, text, 2);
    oneByOne(text);
    expectCachesMatch(state, expected, "after the text");
    SeededGenerator noise(5);
    // The returned latent is not used here. The test needs only what the step adds to the caches.
    flow.step(state, noise, 0.7, 2);
    const auto& input = model.tensors.at("flow_lm.input_linear.weight").values;
    const auto& bias = model.tensors.at("flow_lm.input_linear.bias").values;
    // The first frame has no earlier latent, so the begin latent takes its place. It goes in as
    // stored: emb_mean and emb_std have no part in the expected row.
    const auto& begin = model.tensors.at("flow_lm.bos_emb").values;
    std::vector<float> row(static_cast<std::size_t>(modelWidth));
    for (std::size_t out = 0; out < row.size(); ++out) {
        double sum = bias[out];
        // The weight is row-major with 8 inputs per output, so output 2 reads elements 16 to 23.
        // The sum is kept in double and rounded to float once, at the end.
        for (std::size_t in = 0; in < begin.size(); ++in) sum += double(input[out * begin.size() + in]) * begin[in];
        row[out] = static_cast<float>(sum);
    }
    oneByOne(row);
    expectCachesMatch(state, expected, "after a frame");
}

// The engine's default weights (8-bit blocks for the layers, F16 for the
// flow head) keep the first frame's latent, after the same voice, text and
// seed, within 2 % of the largest element of the F32 model's.
TEST(FlowModel, TheDefaultWeightsKeepTheFirstLatentNearTheFullOnes) {
    const TinyFlowModel model;
    const PocketWeights weights = model.weights();
    FlowModel::Settings fullSettings{2, 1, PocketMatrices::Storage::full, PocketMatrices::Storage::full};
    // Everything but the head count is left at its default, so this test follows the defaults if
    // they change. The head count must fit the tiny model: width 32 over 2 heads gives 16 per
    // head.
    FlowModel::Settings keptSettings;
    keptSettings.heads = 2;
    const FlowModel full(weights, fullSettings);
    const FlowModel kept(weights, keptSettings);
    SeededGenerator generator(3);
    const std::vector<float> voice = TinyPocketModel::randomValues(generator, 4 * modelWidth, 1.0);
    // Each call makes a new state and a new generator with seed 5. Sharing either would give the
    // second model other caches or other noise, and the latents could no longer be compared.
    const auto firstLatent = [&](const FlowModel& flow) {
        FlowModel::State state = flow.start();
        flow.prefill(state, voice, 2);
        flow.prefill(state, flow.textRows({1, 4, 9}), 2);
        SeededGenerator noise(5);
        return flow.step(state, noise, 0.7, 2).latent;
    };
    const std::vector<float> exact = firstLatent(full);
    const std::vector<float> latent = firstLatent(kept);
    ASSERT_EQ(latent.size(), exact.size());
    double largest = 0.0;
    // The largest element of the full model's latent sets one bound for all elements: a largest
    // value of 1.5 allows a difference of 0.03.
    for (const float value : exact) largest = std::max(largest, double(std::abs(value)));
    for (std::size_t index = 0; index < exact.size(); ++index) {
        EXPECT_NEAR(latent[index], exact[index], 0.02 * largest) << index;
    }
    // Fails if the default settings stored the weights in full, a case that the bound above would
    // let through.
    EXPECT_NE(latent, exact) << "the kept weights are used";
}

}  // namespace FlowModelTests
}  // namespace auren

