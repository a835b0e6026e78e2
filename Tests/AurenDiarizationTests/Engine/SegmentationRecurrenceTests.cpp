/*
 * Checks the two forms of the LSTM recurrence, ggml's own operations and the custom kernel,
 * against a plain double-precision loop written here. Random weights and already projected inputs
 * go through runLayer once per form and through reference once, and the three results are compared
 * value by value. All of them use the layout [directions · hidden, frames, windows], so equal
 * indices mean the same unit. A second test covers the shapes that the constructor and apply must
 * refuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/SegmentationRecurrence.hpp"
#include "AurenGgml/EngineGraph.hpp"

namespace auren {
namespace SegmentationRecurrenceTests {

using Form = SegmentationRecurrence::Form;

// A fixed seed repeats the same values from run to run, so a failure can be reproduced; callers
// raise the seed for each array to keep the arrays different.
std::vector<float> randomFloats(std::size_t count, unsigned seed, float low, float high) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(low, high);
    std::vector<float> values(count);
    for (auto& value : values) value = uniform(random);
    return values;
}

// The layer's node of `form` over the projections `input` (its values
// [directions · hidden, frames, windows]; the callers check their count):
// the custom kernel on two threads, which claim their directions from one
// counter; ggml's form on one, as its threads pass the many nodes' reused
// buffers on through ggml's own barriers, which ThreadSanitizer (the file
// runs under it too) cannot see in the uninstrumented engine.
std::vector<float> runLayer(const SegmentationRecurrence& layer, Form form, const std::vector<float>& input,
                            std::int64_t frames, std::int64_t windows) {
    const std::int64_t width = layer.directions() * layer.hidden();
    // ggml's form spells the recurrence out in nodes whose number depends on the directions and
    // frames, so the graph's capacity has to grow with them.
    EngineGraph graph({.nodes = 4096 + SegmentationRecurrence::ggmlNodes(layer.directions(), frames)});
    // Each hidden unit takes four projected values, one per gate and one for the cell's candidate:
    // 4 · 2 · 128 = 1024 per frame for the bidirectional case.
    lm_ggml_tensor* x = graph.input(input, {4 * width, frames, windows});
    // apply only builds the node and the work happens in compute, so the claims must stay alive
    // until compute returns.
    SegmentationRecurrence::Claims claims;
    lm_ggml_tensor* output = layer.apply(graph.context(), x, form, claims);
    graph.compute({output}, form == Form::custom ? 2 : 1);
    return EngineGraph::read(output);
}

// The recurrence in double precision: [directions · hidden, frames, windows].
std::vector<double> reference(const std::vector<std::vector<float>>& weights, const std::vector<float>& input,
                              std::int64_t hidden, std::int64_t frames, std::int64_t windows) {
    const auto directions = static_cast<std::int64_t>(weights.size());
    const auto sigmoid = [](double value) { return 1.0 / (1.0 + std::exp(-value)); };
    std::vector<double> output(static_cast<std::size_t>(directions * hidden * frames * windows));
    for (std::int64_t window = 0; window < windows; ++window) {
        for (std::int64_t direction = 0; direction < directions; ++direction) {
            // State and cell start at zero for each window and direction; carrying them over would
            // let one window leak into the next.
            std::vector<double> state(static_cast<std::size_t>(hidden)), cell(static_cast<std::size_t>(hidden));
            std::vector<double> gates(static_cast<std::size_t>(4 * hidden));
            for (std::int64_t at = 0; at < frames; ++at) {
                // Direction 1 walks the frames backwards: with 589 frames its step 0 reads frame
                // 588.
                const std::int64_t frame = direction == 0 ? at : frames - 1 - at;
                // Within a frame the directions lie side by side, 4 · hidden values each. In the
                // case of one direction, 16 hidden and 40 frames, window 1 starts at value 40 · 64
                // = 2560.
                const float* projected = input.data() + ((window * frames + frame) * directions + direction) * 4 * hidden;
                // All gates are worked out from the previous step's state before the loop below
                // changes it. Merging the two loops would let later units see the new state of
                // earlier ones.
                for (std::int64_t row = 0; row < 4 * hidden; ++row) {
                    double sum = projected[row];
                    for (std::int64_t k = 0; k < hidden; ++k) {
                        sum += weights[static_cast<std::size_t>(direction)][static_cast<std::size_t>(row * hidden + k)] *
                               state[static_cast<std::size_t>(k)];
                    }
                    gates[static_cast<std::size_t>(row)] = sum;
                }
                for (std::int64_t unit = 0; unit < hidden; ++unit) {
                    const auto u = static_cast<std::size_t>(unit), h = static_cast<std::size_t>(hidden);
                    auto& c = cell[u];
                    // The four blocks of gates are, in order, input, forget, candidate and output.
                    // With a zero cell, a candidate of 1 and the other gates at 0, the cell
                    // becomes 0.5 · tanh(1) ≈ 0.381 and the state 0.5 · tanh(0.381) ≈ 0.182.
                    c = sigmoid(gates[h + u]) * c + sigmoid(gates[u]) * std::tanh(gates[2 * h + u]);
                    state[u] = sigmoid(gates[3 * h + u]) * std::tanh(c);
                    // Stored under the frame's own index, not the step's, so both directions line
                    // up in time.
                    output[static_cast<std::size_t>(((window * frames + frame) * directions + direction) * hidden + unit)] =
                        state[u];
                }
            }
        }
    }
    return output;
}

// Both forms of an LSTM layer of the published segmentation model's shape
// (bidirectional, 128 hidden, 589 frames of a 10 s window) with random
// weights (PyTorch's initial range ±1/√hidden) over random projections:
// within 1e-4 of each other and of the recurrence in double precision; and
// one direction alone, two windows at once (each its own state).
TEST(SegmentationRecurrenceTest, ggmlsOperationsMatchTheCustomKernelOnTheNetworksShape) {
    struct Case {
        const char* name;
        int directions;
        std::int64_t hidden;
        std::int64_t frames;
        std::int64_t windows;
    };
    const Case cases[] = {
        {"bidirectional, one 10 s window", 2, 128, 589, 1},
        {"forward only, two windows", 1, 16, 40, 2},
    };
    unsigned seed = 11;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // About 0.088 for 128 hidden units and 0.25 for 16.
        const float bound = 1.0f / std::sqrt(static_cast<float>(each.hidden));
        std::vector<std::vector<float>> weights;
        for (int direction = 0; direction < each.directions; ++direction) {
            weights.push_back(randomFloats(static_cast<std::size_t>(4 * each.hidden * each.hidden), seed++, -bound, bound));
        }
        // With one direction the second weights entry stays empty, as the constructor expects.
        SegmentationRecurrence::Layer described{"lstm.0", {}, each.directions, each.hidden};
        for (int direction = 0; direction < each.directions; ++direction) {
            described.weights[static_cast<std::size_t>(direction)] = weights[static_cast<std::size_t>(direction)];
        }
        const SegmentationRecurrence layer(described);
        const auto input = randomFloats(
            static_cast<std::size_t>(each.directions * 4 * each.hidden * each.frames * each.windows), seed++, -1.5f, 1.5f);
        const auto ggml = runLayer(layer, Form::ggml, input, each.frames, each.windows);
        const auto custom = runLayer(layer, Form::custom, input, each.frames, each.windows);
        const auto expected = reference(weights, input, each.hidden, each.frames, each.windows);
        // Both sizes are checked before the loop, which indexes all three arrays by the
        // reference's size.
        ASSERT_EQ(ggml.size(), expected.size());
        ASSERT_EQ(custom.size(), expected.size());
        double ggmlWorst = 0, customWorst = 0, between = 0;
        for (std::size_t index = 0; index < expected.size(); ++index) {
            ggmlWorst = std::max(ggmlWorst, std::fabs(ggml[index] - expected[index]));
            customWorst = std::max(customWorst, std::fabs(custom[index] - expected[index]));
            between = std::max(between, std::fabs(static_cast<double>(ggml[index]) - custom[index]));
        }
        // A bound of its own: two forms that are each within 1e-4 of the reference could still lie
        // 2e-4 apart.
        EXPECT_LE(between, 1e-4);
        EXPECT_LE(ggmlWorst, 1e-4);
        EXPECT_LE(customWorst, 1e-4);
    }
}

TEST(SegmentationRecurrenceTest, refusesWeightsOfAnotherShapeAndInputOfTheWrongWidth) {
    // For 8 hidden units a direction needs 4 · 8 rows of 8 weights, 256 values; the other array
    // has 255.
    const std::vector<float> weights(4 * 8 * 8, 0.1f);
    const std::vector<float> short_(4 * 8 * 8 - 1, 0.1f);
    EXPECT_THROW(SegmentationRecurrence({"lstm.0", {short_, {}}, 1, 8}), AurenError);
    // There are two entries for weights, so three directions cannot be described.
    EXPECT_THROW(SegmentationRecurrence({"lstm.0", {weights, weights}, 3, 8}), AurenError);
    // Two directions are asked for, but the second has no weights.
    EXPECT_THROW(SegmentationRecurrence({"lstm.0", {weights, {}}, 2, 8}), AurenError);
    const SegmentationRecurrence layer({"lstm.0", {weights, {}}, 1, 8});
    EngineGraph graph({});
    // One frame should be 4 · 8 = 32 values wide; 31 is one too few.
    lm_ggml_tensor* x = graph.input(std::vector<float>(31 * 3, 0.0f), {31, 3, 1});
    SegmentationRecurrence::Claims claims;
    // Both forms must refuse while the graph is being built, before anything is computed.
    for (const auto form : {Form::ggml, Form::custom}) {
        EXPECT_THROW(layer.apply(graph.context(), x, form, claims), AurenError);
    }
}

}  // namespace SegmentationRecurrenceTests
}  // namespace auren
