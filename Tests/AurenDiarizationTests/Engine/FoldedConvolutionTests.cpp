/*
 * Checks that FoldedConvolution gives the same numbers through ggml's own operations as through
 * the custom operation. runNode builds a weight store and a graph for one convolution in one form
 * and returns its output; the test calls it twice with the same kernel, bias, input and residual
 * and compares the results value by value. Agreement alone would miss an error common to both
 * forms, so the first output position is also summed by hand in double precision. Values lie with
 * channels fastest, then frames, then bins, and the indexing throughout relies on that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/EmbeddingWeightStore.hpp"
#include "AurenDiarization/Engine/FoldedConvolution.hpp"
#include "AurenGgml/EngineGraph.hpp"
#include "Support/NormalValues.hpp"

#include <ggml.h>

namespace auren {
namespace FoldedConvolutionTests {

using ConvolutionForm = EmbeddingWeightStore::ConvolutionForm;
using Precision = EmbeddingWeightStore::Precision;

// One convolution of the network over `input` (inputChannels, frames, bins,
// one piece), `residual` added where given, then the ReLU.
struct Node {
    FoldedConvolution::Folded folded;
    // Size of the input; runNode derives the output's from it with the kernel's size and stride.
    std::int64_t frames = 0;
    std::int64_t bins = 0;
    bool relu = true;
};

// An empty residual means that none is added. Shape and name are checked here for each form, so
// the caller needs to compare only values.
std::vector<float> runNode(const Node& node, ConvolutionForm form, Precision precision, const std::vector<float>& input,
                           const std::vector<float>& residual) {
    EmbeddingWeightStore store(precision, 32, form);
    // The order matters: the weights are kept first, the store is finished, and only then does a
    // graph use the convolution. The store is a local, so it outlives the graph declared after it.
    const auto convolution = FoldedConvolution::keep(node.folded, store);
    store.finish();
    // The weight tensor is set only in ggml's form, which shows that the form asked for is the one
    // under test.
    EXPECT_EQ(form == ConvolutionForm::ggml, convolution.weight != nullptr);
    EngineGraph graph({});
    lm_ggml_tensor* x = graph.input(input, {node.folded.inputChannels, node.frames, node.bins, 1});
    // Half the size, rounded down, pads a 3×3 kernel by 1 and a 1×1 kernel by 0, so a stride of 1
    // keeps frames and bins as they are.
    const auto padding = node.folded.size / 2;
    const auto frames = (node.frames + 2 * padding - node.folded.size) / node.folded.stride + 1;
    const auto bins = (node.bins + 2 * padding - node.folded.size) / node.folded.stride + 1;
    // The residual has the shape of the output, not of the input: with a stride of 2 or more
    // output channels the two differ.
    lm_ggml_tensor* added =
        residual.empty() ? nullptr : graph.input(residual, {node.folded.outputChannels, frames, bins, 1});
    lm_ggml_tensor* output = convolution.apply(graph, x, "node", node.relu, added);
    EXPECT_STREQ(lm_ggml_get_name(output), "node");
    EXPECT_EQ(output->ne[0], node.folded.outputChannels);
    EXPECT_EQ(output->ne[1], frames);
    EXPECT_EQ(output->ne[2], bins);
    graph.compute({output}, 2);
    return EngineGraph::read(output);
}

// Both forms of every convolution of the published ResNet34 (a stem of 32
// channels; stages of 32, 64, 128 and 256 channels, the first block of each
// later stage halving frames and bins, with a 1×1 shortcut), on the bins its
// layers see (80, 40, 20, 10) over a piece of 2 s (198 frames; halved alike),
// random kernels and biases: within 1e-4 of each other (relative to values
// above 1), in F32 and with the kernels rounded to F16 (the published
// model's file), in Winograd's form where the custom one takes it.
TEST(FoldedConvolutionTest, ggmlsOperationsMatchTheCustomOperationOnEveryConvolutionOfTheNetwork) {
    struct Case {
        const char* name;
        std::int64_t inputs, outputs, size;
        int stride;
        std::int64_t frames, bins;
        bool residual, relu;
    };
    // Odd counts are halved upwards: 99 frames at stride 2 give (99 - 1) / 2 + 1 = 50, the count
    // the next stage starts from. The shortcuts have no ReLU, so their negative values are
    // compared too.
    const Case cases[] = {
        {"conv1", 1, 32, 3, 1, 198, 80, false, true},
        {"layer1.0.conv1", 32, 32, 3, 1, 198, 80, false, true},
        {"layer1.0 (conv2, residual)", 32, 32, 3, 1, 198, 80, true, true},
        {"layer2.0.conv1", 32, 64, 3, 2, 198, 80, false, true},
        {"layer2.0.shortcut", 32, 64, 1, 2, 198, 80, false, false},
        {"layer2.1 (conv2, residual)", 64, 64, 3, 1, 99, 40, true, true},
        {"layer3.0.conv1", 64, 128, 3, 2, 99, 40, false, true},
        {"layer3.0.shortcut", 64, 128, 1, 2, 99, 40, false, false},
        {"layer3.1 (conv2, residual)", 128, 128, 3, 1, 50, 20, true, true},
        {"layer4.0.conv1", 128, 256, 3, 2, 50, 20, false, true},
        {"layer4.0.shortcut", 128, 256, 1, 2, 50, 20, false, false},
        {"layer4.1 (conv2, residual)", 256, 256, 3, 1, 25, 10, true, true},
    };
    // Counted up for each array drawn, so kernel, bias, input and residual differ from one another
    // while a failure repeats with the same numbers.
    unsigned seed = 7;
    for (const auto& each : cases) {
        for (const auto precision : {Precision::f32, Precision::f16}) {
            SCOPED_TRACE(std::string(each.name) + (precision == Precision::f32 ? ", F32" : ", F16"));
            Node node;
            node.folded.inputChannels = each.inputs;
            node.folded.outputChannels = each.outputs;
            node.folded.size = each.size;
            node.folded.stride = each.stride;
            // Weights feeding one output value. A deviation of sqrt(2 / depth) keeps outputs near
            // the input's scale whatever the channel count: 32 inputs through a 1×1 kernel give
            // 0.25.
            const auto depth = each.size * each.size * each.inputs;
            node.folded.kernel = testsupport::normalValues(static_cast<std::size_t>(depth * each.outputs), seed++,
                                              std::sqrt(2.0f / static_cast<float>(depth)));
            node.folded.bias = testsupport::normalValues(static_cast<std::size_t>(each.outputs), seed++, 0.1f);
            node.frames = each.frames;
            node.bins = each.bins;
            node.relu = each.relu;
            const auto input = testsupport::normalValues(static_cast<std::size_t>(each.inputs * each.frames * each.bins), seed++, 1.0f);
            // Same result as the padded formula in runNode, since for an odd size twice the
            // padding is the size less 1.
            const auto framesOut = (each.frames - 1) / each.stride + 1, binsOut = (each.bins - 1) / each.stride + 1;
            const auto residual =
                each.residual ? testsupport::normalValues(static_cast<std::size_t>(each.outputs * framesOut * binsOut), seed++, 1.0f)
                              : std::vector<float>{};
            const auto ggml = runNode(node, ConvolutionForm::ggml, precision, input, residual);
            const auto custom = runNode(node, ConvolutionForm::custom, precision, input, residual);
            // ASSERT rather than EXPECT, because the loops below index both vectors up to this
            // size.
            ASSERT_EQ(ggml.size(), static_cast<std::size_t>(each.outputs * framesOut * binsOut));
            ASSERT_EQ(custom.size(), ggml.size());
            double worst = 0;
            for (std::size_t index = 0; index < ggml.size(); ++index) {
                // The divisor is at least 1, so the bound is absolute for small values, where a
                // relative one would blow up near zero, and relative above: a value of 20 may
                // differ by 0.002.
                worst = std::max(worst, std::fabs(static_cast<double>(ggml[index]) - custom[index]) /
                                            std::max(1.0, std::fabs(static_cast<double>(custom[index]))));
            }
            EXPECT_LE(worst, 1e-4);
            // The first output position against the sum in double precision
            // (the padding's zeros at its top-left taps).
            const auto& kernel = node.folded.kernel;
            // Channels are fastest, so the first values of the output are all its channels at
            // frame 0, bin 0. The stride plays no part at that position.
            for (std::int64_t output = 0; output < each.outputs; ++output) {
                double sum = node.folded.bias[static_cast<std::size_t>(output)];
                const auto padding = each.size / 2;
                for (std::int64_t row = 0; row < each.size; ++row) {
                    for (std::int64_t column = 0; column < each.size; ++column) {
                        const auto bin = row - padding, frame = column - padding;
                        // Taps on the padding add nothing. Of a 3×3 kernel only rows and columns 1
                        // and 2 remain, 4 taps of 9; a 1×1 kernel keeps its single tap.
                        if (bin < 0 || frame < 0) continue;
                        for (std::int64_t channel = 0; channel < each.inputs; ++channel) {
                            // Kernel order is output, row (bins), column (frames), then input
                            // channel fastest.
                            const float weight = kernel[static_cast<std::size_t>(
                                (output * each.size * each.size + row * each.size + column) * each.inputs + channel)];
                            // The weight takes the same trip through F16 as the stored kernel;
                            // without it the rounding would count as an error of the convolution.
                            // The bias enters the sum unrounded.
                            const double rounded = precision == Precision::f16
                                                       ? lm_ggml_fp16_to_fp32(lm_ggml_fp32_to_fp16(weight))
                                                       : weight;
                            sum += rounded * input[static_cast<std::size_t>((bin * each.frames + frame) * each.inputs + channel)];
                        }
                    }
                }
                // Before the ReLU, as in the node: a sum of -2 with a residual of 3 gives 1, where
                // clamping first would give 3.
                if (each.residual) sum += residual[static_cast<std::size_t>(output)];
                if (each.relu) sum = std::max(sum, 0.0);
                EXPECT_NEAR(ggml[static_cast<std::size_t>(output)], sum, 1e-4 * std::max(1.0, std::fabs(sum)))
                    << "output " << output;
            }
        }
    }
}

}  // namespace FoldedConvolutionTests
}  // namespace auren
