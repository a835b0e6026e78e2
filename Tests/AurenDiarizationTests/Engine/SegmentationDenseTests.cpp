#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/SegmentationDense.hpp"
#include "AurenDiarization/Engine/SegmentationGraph.hpp"

#include <ggml.h>

namespace auren {
namespace SegmentationDenseTests {

using Form = SegmentationDense::Form;

std::vector<float> randomFloats(std::size_t count, unsigned seed, float scale) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, scale);
    std::vector<float> values(count);
    for (auto& value : values) value = normal(random);
    return values;
}

// The layer's node of `form` over `input` ([inputs, frames, windows]) on `threads` threads.
std::vector<float> runLayer(const SegmentationDense& layer, Form form, const std::vector<float>& input,
                            std::int64_t frames, std::int64_t windows, int threads) {
    SegmentationGraph graph;
    lm_ggml_tensor* x = graph.input(layer.inputs(), frames, windows);
    SegmentationDense::Claims claims;
    lm_ggml_tensor* output = layer.apply(graph.context(), x, form, claims);
    EXPECT_EQ(output->ne[0], layer.outputs());
    EXPECT_EQ(output->ne[1], frames);
    EXPECT_EQ(output->ne[2], windows);
    graph.compute(output, threads, [&] { std::memcpy(x->data, input.data(), input.size() * sizeof(float)); });
    return SegmentationGraph::read(output);
}

// Both forms of each dense layer of the real network (sizes of the published
// segmentation model: 60 channels into the first LSTM layer, bidirectional
// layers of 128, linear layers of 128, 7 classes) over random frames of a
// 10 s window (589 frames), two windows: within 1e-4 of each other, and the
// first and last frames of each window within 1e-4 of the product in double
// precision.
TEST(SegmentationDenseTest, ggmlsOperationsMatchThePanelProductOnTheNetworksShapes) {
    struct Case {
        const char* name;
        std::int64_t inputs;
        std::int64_t outputs;
        bool leaky;
    };
    const Case cases[] = {
        {"lstm.0.input", 60, 1024, false},
        {"lstm.1.input", 256, 1024, false},
        {"linear.0", 256, 128, true},
        {"linear.1", 128, 128, true},
        {"classifier", 128, 7, false},
    };
    constexpr std::int64_t frames = 589;
    constexpr std::int64_t windows = 2;
    unsigned seed = 5;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto scale = 1.0f / std::sqrt(static_cast<float>(each.inputs));
        const auto weights = randomFloats(static_cast<std::size_t>(each.inputs * each.outputs), seed++, scale);
        const auto bias = randomFloats(static_cast<std::size_t>(each.outputs), seed++, 0.1f);
        const SegmentationDense layer({each.name, weights, bias, each.inputs, each.outputs, each.leaky, 0.01f});
        const auto input = randomFloats(static_cast<std::size_t>(each.inputs * frames * windows), seed++, 1.0f);
        const auto ggml = runLayer(layer, Form::ggml, input, frames, windows, 2);
        const auto panel = runLayer(layer, Form::panel, input, frames, windows, 2);
        ASSERT_EQ(ggml.size(), static_cast<std::size_t>(each.outputs * frames * windows));
        ASSERT_EQ(panel.size(), ggml.size());
        double worst = 0;
        for (std::size_t index = 0; index < ggml.size(); ++index) {
            worst = std::max(worst, std::fabs(static_cast<double>(ggml[index]) - panel[index]) /
                                        std::max(1.0, std::fabs(static_cast<double>(panel[index]))));
        }
        EXPECT_LE(worst, 1e-4);
        for (std::int64_t window = 0; window < windows; ++window) {
            for (const std::int64_t frame : {std::int64_t{0}, frames - 1}) {
                const std::int64_t row = window * frames + frame;
                for (std::int64_t output = 0; output < each.outputs; ++output) {
                    double sum = bias[static_cast<std::size_t>(output)];
                    for (std::int64_t k = 0; k < each.inputs; ++k) {
                        sum += static_cast<double>(input[static_cast<std::size_t>(row * each.inputs + k)]) *
                               weights[static_cast<std::size_t>(output * each.inputs + k)];
                    }
                    if (each.leaky && sum < 0) sum *= 0.01;
                    const auto at = static_cast<std::size_t>(row * each.outputs + output);
                    EXPECT_NEAR(ggml[at], sum, 1e-4 * std::max(1.0, std::fabs(sum))) << "row " << row << " output " << output;
                }
            }
        }
    }
}

}  // namespace SegmentationDenseTests
}  // namespace auren
