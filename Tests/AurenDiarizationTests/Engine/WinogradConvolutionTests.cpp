/*
 * Compares the tiled convolution with a plain one summed in double precision, value by value. Each
 * map shape runs with both tile sizes and both kernels, its work split into three shares that one
 * thread runs in turn, and the largest difference is held to a limit per tile size. A second test
 * covers which kernel sizes and strides are taken and a size mismatch the constructor refuses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "AurenDiarization/Engine/WinogradConvolution.hpp"
#include "Support/NormalValues.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace WinogradConvolutionTests {

TEST(WinogradConvolutionTest, tilesGiveThePlainConvolutionForEveryShape) {
    // Inputs and outputs are channel counts; pieces are separate maps stored one after another in
    // the same buffers.
    struct Case {
        const char* what;
        std::int64_t inputs, outputs, frames, bins, pieces;
        bool residual, relu;
    };
    // Odd extents (tiles reaching past the map's end), maps of one or two
    // frames or bins (every tile at the padding), channels that are not whole
    // vectors, several pieces.
    const std::vector<Case> cases = {
        {"even extents, whole vectors", 8, 16, 12, 8, 1, false, false},
        {"extents of whole 4×4 tiles and more", 16, 16, 16, 12, 1, false, true},
        {"odd extents, a residual and the ReLU", 9, 20, 13, 7, 2, true, true},
        {"one frame", 16, 8, 1, 5, 1, false, true},
        {"two bins, three pieces", 8, 17, 9, 2, 3, true, false},
    };
    using Tile = WinogradConvolution::Tile;
    // With 13 frames, 2×2 tiles need 7 across and reach one frame past the end, while 4×4 tiles
    // need 4 and reach three past.
    for (const auto& each : cases) {
        for (const auto& [tile, kernel] : {std::pair{Tile::two, VectorKernel::best}, std::pair{Tile::two, VectorKernel::portable},
                                           std::pair{Tile::four, VectorKernel::best}, std::pair{Tile::four, VectorKernel::portable}}) {
            SCOPED_TRACE(std::string(each.what) + (tile == Tile::two ? ", 2×2 tiles" : ", 4×4 tiles") +
                         (kernel == VectorKernel::best ? " (best)" : " (portable)"));
            const auto weights = testsupport::normalValues(static_cast<std::size_t>(9 * each.inputs * each.outputs), 1, 0.3f);
            const auto bias = testsupport::normalValues(static_cast<std::size_t>(each.outputs), 2, 0.5f);
            const WinogradConvolution convolution(weights, each.inputs, each.outputs, bias, tile);
            EXPECT_EQ(convolution.tile(), tile);
            const std::int64_t positions = each.frames * each.bins * each.pieces;
            const auto input = testsupport::normalValues(static_cast<std::size_t>(positions * each.inputs), 3, 1.0f);
            const auto residual = testsupport::normalValues(static_cast<std::size_t>(positions * each.outputs), 4, 1.0f);
            std::vector<float> output(static_cast<std::size_t>(positions * each.outputs), NAN);
            // Three threads' shares one after another; the portable code's
            // claimed from one counter.
            std::atomic<std::int64_t> claims{0};
            // The counter is made anew for each combination, as it has to start at 0, and is
            // shared by the three calls so that they divide the work. The output may be read only
            // after the last of them.
            for (int thread = 0; thread < 3; ++thread) {
                const PanelMatrix::Share share{thread, 3, kernel == VectorKernel::portable ? &claims : nullptr};
                convolution.run(input.data(), each.frames, each.bins, each.pieces, output.data(),
                                each.residual ? residual.data() : nullptr, each.relu, share, kernel);
            }
            double worst = 0;
            for (std::int64_t piece = 0; piece < each.pieces; ++piece) {
                for (std::int64_t bin = 0; bin < each.bins; ++bin) {
                    for (std::int64_t frame = 0; frame < each.frames; ++frame) {
                        // Channels lie innermost, then frames, bins and pieces. Input and output
                        // share this order and differ only in their channel count.
                        const std::int64_t at = (piece * each.bins + bin) * each.frames + frame;
                        for (std::int64_t out = 0; out < each.outputs; ++out) {
                            double sum = bias[static_cast<std::size_t>(out)];
                            for (int row = 0; row < 3; ++row) {
                                for (int column = 0; column < 3; ++column) {
                                    // The kernel's rows run over bins and its columns over frames,
                                    // centred on 1, so row 0 reads the bin before.
                                    const std::int64_t b = bin + row - 1, f = frame + column - 1;
                                    // Neighbours outside the map count as zeros. The limit is the
                                    // piece's own bins, so the last bin of one piece does not read
                                    // the first bin of the next, though they are adjacent in
                                    // memory.
                                    if (b < 0 || b >= each.bins || f < 0 || f >= each.frames) continue;
                                    const float* in = input.data() + ((piece * each.bins + b) * each.frames + f) * each.inputs;
                                    for (std::int64_t channel = 0; channel < each.inputs; ++channel) {
                                        // Weights are ordered by output, row, column, then input
                                        // channel. With 8 inputs, output 1, row 2, column 0 and
                                        // channel 3 give (9 + 6 + 0) * 8 + 3 = 123.
                                        sum += static_cast<double>(in[channel]) *
                                               weights[static_cast<std::size_t>((out * 9 + row * 3 + column) * each.inputs + channel)];
                                    }
                                }
                            }
                            // The residual is added before the ReLU: a sum of 1 with a residual of
                            // -3 gives 0, where the other order would give -2.
                            if (each.residual) sum += residual[static_cast<std::size_t>(at * each.outputs + out)];
                            if (each.relu) sum = std::max(sum, 0.0);
                            const float actual = output[static_cast<std::size_t>(at * each.outputs + out)];
                            // The output was filled with NaN to show gaps. std::max(worst, NaN)
                            // gives back worst, so without this check a value left unwritten would
                            // slip past the limit below.
                            ASSERT_FALSE(std::isnan(actual)) << "not written: " << at << ", " << out;
                            worst = std::max(worst, std::fabs(actual - sum));
                        }
                    }
                }
            }
            // Sums of a hundred or so products of unit size: through the 2×2
            // tiles' transforms (halves and sums of four) as close as F32's
            // direct sums; the 4×4 tiles' (sixths, twenty-fourths and factors
            // of up to eight) some ten times further.
            EXPECT_LE(worst, tile == Tile::two ? 1e-5 : 1e-4);
        }
    }
}

TEST(WinogradConvolutionTest, suitsOnlyThreeByThreeOfStrideOne) {
    EXPECT_TRUE(WinogradConvolution::suits(3, 1));
    EXPECT_FALSE(WinogradConvolution::suits(3, 2));
    EXPECT_FALSE(WinogradConvolution::suits(1, 1));
    // The 9 * 8 * 2 = 144 weights fit 8 inputs and 2 outputs. It is the bias, with 3 values for 2
    // outputs, that is refused, with the sentence used for weight matrices.
    const std::vector<float> weights(9 * 8 * 2, 0.5f);
    EXPECT_EQ(testsupport::thrownMessage([&] { WinogradConvolution(weights, 8, 2, std::vector<float>(3)); }),
              "The speaker engine was given a weight matrix of the wrong size.");
}

}  // namespace WinogradConvolutionTests
}  // namespace auren
