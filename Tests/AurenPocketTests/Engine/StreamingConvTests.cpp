/*
 * Checks that the streaming convolutions, fed a signal in uneven chunks, give the same frames as
 * DecoderReference computing the whole signal at once. randomSignal makes the input, slice cuts
 * matching pieces from input and reference, and expectChunksMatch drives the layer through them. A
 * layer's output depends on the chunks before it, so each case builds a new layer and feeds it in
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "AurenPocket/Engine/StreamingConv.hpp"
#include "AurenPocket/Engine/StreamingConvTranspose.hpp"
#include "DecoderReference.hpp"
#include "TinyPocketModel.hpp"

namespace auren {
namespace StreamingConvTests {

// Chunks of frames fed one call after another: 7 frames in all.
const std::vector<std::int64_t> chunks{1, 2, 3, 1};

DecoderReference::Signal randomSignal(std::int64_t channels, std::int64_t frames, std::uint64_t seed) {
    SeededGenerator generator(seed);
    DecoderReference::Signal signal(static_cast<std::size_t>(channels));
    for (auto& channel : signal) {
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            // Rounding to float first gives the double-precision reference exactly the numbers the
            // layer receives from slice.
            channel.push_back(static_cast<double>(static_cast<float>(generator.normal())));
        }
    }
    return signal;
}

// The frames [first, first + count) of every channel, channel-major.
std::vector<float> slice(const DecoderReference::Signal& signal, std::int64_t first, std::int64_t count) {
    std::vector<float> values;
    for (const auto& channel : signal) {
        for (std::int64_t frame = first; frame < first + count; ++frame)
            values.push_back(static_cast<float>(channel[frame]));
    }
    return values;
}

// Each input frame must yield `stride` output frames at once. With stride 16, the second chunk
// (first = 1, count = 2) is compared with reference frames 16 to 47. A plain convolution passes a
// stride of 1.
template <class Layer>
void expectChunksMatch(Layer& layer, const DecoderReference::Signal& input, const DecoderReference::Signal& expected,
                       std::int64_t stride, const std::string& what) {
    std::int64_t first = 0;
    for (const std::int64_t count : chunks) {
        const std::vector<float> output = layer.step(slice(input, first, count), count);
        const std::vector<float> wanted = slice(expected, first * stride, count * stride);
        // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves only
        // this function, so the caller goes on with its next case.
        ASSERT_EQ(output.size(), wanted.size()) << what;
        for (std::size_t index = 0; index < wanted.size(); ++index) {
            // The limit is absolute near zero and grows with the value: 1e-4 for 0, 1e-3 for 9.
            ASSERT_NEAR(output[index], wanted[index], 1e-4 * (1.0 + std::abs(wanted[index])))
                << what << " chunk at " << first;
        }
        first += count;
    }
}

struct TransposeCase {
    std::string name;
    std::int64_t inputs, outputs, kernel, stride, groups;
    bool bias;
};

TEST(StreamingConvTranspose, ChunksJoinIntoTheTrimmedWholeOutput) {
    const std::vector<TransposeCase> cases{
        {"per-channel upsampling", 4, 4, 32, 16, 4, false},
        {"full, with bias", 3, 2, 12, 6, 1, true},
        {"kernel equal to stride", 2, 3, 4, 4, 1, true},
    };
    for (const auto& row : cases) {
        SeededGenerator generator(17);
        // Each input channel reaches only the outputs of its own group, so the weight holds inputs
        // * (outputs / groups) * kernel values: 4 * 1 * 32 = 128 in the first case, 3 * 2 * 12 =
        // 72 in the second.
        std::vector<float> weight = TinyPocketModel::randomValues(
            generator, static_cast<std::size_t>(row.inputs * (row.outputs / row.groups) * row.kernel), 0.3);
        std::vector<float> bias =
            row.bias ? TinyPocketModel::randomValues(generator, static_cast<std::size_t>(row.outputs), 0.3)
                     : std::vector<float>{};
        const DecoderReference::Signal input = randomSignal(row.inputs, 7, 3);
        // Seven frames at stride 16 and kernel 32 would spread over 6 * 16 + 32 = 128 output
        // frames, but the chunks add up to 7 * 16 = 112. The last kernel - stride = 16 frames are
        // the trimmed part. With kernel equal to stride there is no such tail.
        const DecoderReference::Signal expected =
            DecoderReference::transposedConv(input, weight, bias, row.outputs, row.kernel, row.stride, row.groups);
        StreamingConvTranspose layer(weight, bias, row.inputs, row.outputs, row.kernel, row.stride, row.groups);
        expectChunksMatch(layer, input, expected, row.stride, row.name);
    }
}

struct ConvCase {
    std::string name;
    std::int64_t outputs, inputs, kernel, dilation;
    bool bias;
};

TEST(StreamingConv, ChunksJoinIntoTheWholeCausalOutput) {
    const std::vector<ConvCase> cases{
        {"kernel 7 with bias", 3, 2, 7, 1, true},
        {"kernel 3, dilation 2", 2, 3, 3, 2, false},
        {"kernel 1", 2, 4, 1, 1, true},
    };
    for (const auto& row : cases) {
        SeededGenerator generator(19);
        std::vector<float> weight = TinyPocketModel::randomValues(
            generator, static_cast<std::size_t>(row.outputs * row.inputs * row.kernel), 0.3);
        std::vector<float> bias =
            row.bias ? TinyPocketModel::randomValues(generator, static_cast<std::size_t>(row.outputs), 0.3)
                     : std::vector<float>{};
        const DecoderReference::Signal input = randomSignal(row.inputs, 7, 4);
        // A causal output frame looks back (kernel - 1) * dilation input frames: 6, 4 and 0 in
        // these cases. As no chunk is longer than 3 frames, the first two cases need history that
        // spans several calls.
        const DecoderReference::Signal expected =
            DecoderReference::causalConv(input, weight, bias, row.outputs, row.kernel, row.dilation);
        // Outputs come before inputs here, the reverse of StreamingConvTranspose. Both are plain
        // integers, so the compiler would not notice a swap.
        StreamingConv layer(weight, bias, row.outputs, row.inputs, row.kernel, row.dilation);
        expectChunksMatch(layer, input, expected, 1, row.name);
    }
}

TEST(StreamingConv, RefusesLayersThatCannotRunAndFramesOfTheWrongWidth) {
    // The 12 weights fit 2 x 2 x 3, which leaves the kernel of 3 under a stride of 4 as the reason
    // to refuse.
    EXPECT_THROW(StreamingConvTranspose(std::vector<float>(2 * 2 * 3), {}, 2, 2, 3, 4, 1),
                 AurenError);  // kernel < stride
    EXPECT_THROW(StreamingConvTranspose(std::vector<float>(5), {}, 2, 2, 3, 2, 1), AurenError);
    // Three input channels cannot be divided into two groups.
    EXPECT_THROW(StreamingConvTranspose(std::vector<float>(3 * 2 * 4), {}, 3, 2, 4, 2, 2), AurenError);  // groups
    // A bias needs one value per output channel: 3 are given for 2.
    EXPECT_THROW(StreamingConv(std::vector<float>(2 * 2 * 3), std::vector<float>(3), 2, 2, 3), AurenError);
    StreamingConv conv(std::vector<float>(2 * 2 * 3), {}, 2, 2, 3);
    // The layer itself is valid, so the refusal must come from step: 2 frames of 2 channels are 4
    // values, not 5.
    EXPECT_THROW(conv.step(std::vector<float>(5), 2), AurenError);
}

}  // namespace StreamingConvTests
}  // namespace auren
