#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/SegmentationDense.hpp"
#include "AurenGgml/EngineGraph.hpp"
#include "Support/NormalValues.hpp"

#include <ggml.h>

namespace auren {
namespace SegmentationDenseTests {

using Form = SegmentationDense::Form;

// The layer's node of `form` over `input` ([channels, frames in, windows]) on `threads` threads.
std::vector<float> runLayer(const SegmentationDense& layer, Form form, const std::vector<float>& input,
                            std::int64_t framesIn, std::int64_t windows, int threads) {
    EngineGraph graph({});
    lm_ggml_tensor* x = graph.input(input, {layer.inputs() / layer.taps(), framesIn, windows});
    SegmentationDense::Claims claims;
    lm_ggml_tensor* output = layer.apply(graph.context(), x, form, claims);
    EXPECT_EQ(output->ne[0], layer.outputs());
    EXPECT_EQ(output->ne[1], (framesIn - layer.taps()) / layer.stride() + 1);
    EXPECT_EQ(output->ne[2], windows);
    graph.compute({output}, threads);
    return EngineGraph::read(output);
}

// Both forms of each product of the real network (sizes of the published
// segmentation model: 40 sinc filter pairs of 251 taps every 10 samples,
// convolutions of 5 taps into 60 channels, 60 channels into the first LSTM
// layer, bidirectional layers of 128, linear layers of 128, 7 classes) over
// random input of a 10 s window (160000 samples; 5325 and 1773 frames into
// the convolutions, 589 after), two windows (one for the sinc filters):
// within 1e-4 of each other, and the first and last frames of each window
// within 1e-4 of the product in double precision.
TEST(SegmentationDenseTest, ggmlsOperationsMatchThePanelProductOnEveryProductOfTheNetwork) {
    struct Case {
        const char* name;
        std::int64_t channels;
        std::int64_t outputs;
        bool leaky;
        bool bias;
        std::int64_t taps;
        std::int64_t stride;
        std::int64_t framesIn;
        std::int64_t windows;
    };
    const Case cases[] = {
        {"sinc", 1, 80, false, false, 251, 10, 160000, 1},
        {"sincnet.conv.1", 80, 60, false, true, 5, 1, 5325, 2},
        {"sincnet.conv.2", 60, 60, false, true, 5, 1, 1773, 2},
        {"lstm.0.input", 60, 1024, false, true, 1, 1, 589, 2},
        {"lstm.1.input", 256, 1024, false, true, 1, 1, 589, 2},
        {"linear.0", 256, 128, true, true, 1, 1, 589, 2},
        {"linear.1", 128, 128, true, true, 1, 1, 589, 2},
        {"classifier", 128, 7, false, true, 1, 1, 589, 2},
    };
    unsigned seed = 5;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto inputs = each.taps * each.channels;
        const auto windows = each.windows;
        const auto frames = (each.framesIn - each.taps) / each.stride + 1;
        const auto scale = 1.0f / std::sqrt(static_cast<float>(inputs));
        const auto weights = testsupport::normalValues(static_cast<std::size_t>(inputs * each.outputs), seed++, scale);
        auto bias = testsupport::normalValues(static_cast<std::size_t>(each.outputs), seed++, 0.1f);
        if (!each.bias) bias.clear();
        const SegmentationDense layer(
            {each.name, weights, bias, inputs, each.outputs, each.leaky, 0.01f, each.taps, each.stride});
        const auto input = testsupport::normalValues(static_cast<std::size_t>(each.channels * each.framesIn * windows), seed++, 1.0f);
        const auto ggml = runLayer(layer, Form::ggml, input, each.framesIn, windows, 2);
        const auto panel = runLayer(layer, Form::panel, input, each.framesIn, windows, 2);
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
                // The row's taps × channels, from its first frame in on.
                const float* taps = input.data() + (window * each.framesIn + frame * each.stride) * each.channels;
                for (std::int64_t output = 0; output < each.outputs; ++output) {
                    double sum = bias.empty() ? 0.0 : bias[static_cast<std::size_t>(output)];
                    for (std::int64_t k = 0; k < inputs; ++k) {
                        sum += static_cast<double>(taps[k]) * weights[static_cast<std::size_t>(output * inputs + k)];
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
