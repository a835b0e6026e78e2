#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AurenCore/Kernels/EngineKernels.hpp"

namespace auren {
namespace EngineKernelsTests {

using EngineKernels::Activation;
using EngineKernels::Arithmetic;
using EngineKernels::Lanes;
using EngineKernels::panelWidth;

struct PanelCase {
    std::string name;
    int rows;
    int segments;
    std::int64_t segmentDepth;
    int columns;  // outputs of the panel that exist (the rest are padding)
    bool halves;  // F16 weights
    bool start;
    bool bias;
    bool residual;
    Activation activation;
};

// One tile's numbers: every row's runs, start values, residuals and outputs
// laid apart in memory (outputs at `offset` past each row's base), the
// panel's weights (zeros in the padding, as a matrix lays them out).
struct TileData {
    std::vector<std::vector<float>> runs;  // [segment * rows + row]
    std::vector<std::vector<float>> starts, residuals, outputs;
    std::vector<float> weights;  // depth × panelWidth, panel order, as F32
    std::vector<std::uint16_t> halves;
    std::vector<float> bias;
};

constexpr std::int64_t tileOffset = 3;
constexpr float untouched = -12345.0f;

TileData makeTile(const PanelCase& row, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    TileData data;
    const std::int64_t depth = row.segments * row.segmentDepth;
    for (int run = 0; run < row.segments * row.rows; ++run) {
        std::vector<float> values(static_cast<std::size_t>(row.segmentDepth));
        for (float& value : values) value = normal(generator);
        data.runs.push_back(std::move(values));
    }
    const auto rowValues = [&] {
        std::vector<float> values(static_cast<std::size_t>(tileOffset + panelWidth), untouched);
        for (int column = 0; column < panelWidth; ++column) values[tileOffset + column] = normal(generator);
        return values;
    };
    for (int each = 0; each < row.rows; ++each) {
        data.starts.push_back(rowValues());
        data.residuals.push_back(rowValues());
        data.outputs.emplace_back(static_cast<std::size_t>(tileOffset + panelWidth), untouched);
    }
    data.weights.assign(static_cast<std::size_t>(depth * panelWidth), 0.0f);
    for (std::int64_t k = 0; k < depth; ++k) {
        for (int column = 0; column < row.columns; ++column) {
            float weight = normal(generator) * 0.25f;
            // What the F16 panel holds is what the product reads.
            if (row.halves) weight = EngineKernels::fromHalf(EngineKernels::toHalf(weight));
            data.weights[static_cast<std::size_t>(k * panelWidth + column)] = weight;
        }
    }
    for (const float weight : data.weights) data.halves.push_back(EngineKernels::toHalf(weight));
    if (row.bias) {
        // One a written output, as a layer's bias vector holds.
        for (int column = 0; column < row.columns; ++column) data.bias.push_back(normal(generator));
    }
    return data;
}

// The plain arithmetic the kernel promises, one output at a time: the start,
// then each product added in order (exact: a rounded product and a rounded
// sum; fused: one rounding each step), the bias, the residual, the activation.
std::vector<std::vector<float>> reference(const PanelCase& row, const TileData& data, bool fused, float slope) {
    std::vector<std::vector<float>> outputs(static_cast<std::size_t>(row.rows),
                                            std::vector<float>(static_cast<std::size_t>(tileOffset + panelWidth),
                                                               untouched));
    for (int each = 0; each < row.rows; ++each) {
        for (int column = 0; column < row.columns; ++column) {
            float sum = row.start ? data.starts[each][tileOffset + column] : 0.0f;
            std::int64_t k = 0;
            for (int segment = 0; segment < row.segments; ++segment) {
                for (const float value : data.runs[segment * row.rows + each]) {
                    const float weight = data.weights[static_cast<std::size_t>(k * panelWidth + column)];
                    if (fused) {
                        sum = std::fma(value, weight, sum);
                    } else {
                        const float product = value * weight;
                        sum = sum + product;
                    }
                    ++k;
                }
            }
            if (row.bias) sum = sum + data.bias[column];
            if (row.residual) sum = sum + data.residuals[each][tileOffset + column];
            if (row.activation == Activation::relu) sum = sum > 0 ? sum : 0.0f;
            if (row.activation == Activation::leaky) sum = sum > 0 ? sum : slope * sum;
            outputs[each][tileOffset + column] = sum;
        }
    }
    return outputs;
}

std::vector<std::vector<float>> runKernel(const PanelCase& row, const TileData& data,
                                          const EngineKernels::PanelOptions& options) {
    TileData copy = data;
    EngineKernels::PanelTile tile;
    tile.rows = row.rows;
    tile.segments = row.segments;
    for (int each = 0; each < row.rows; ++each) {
        for (int segment = 0; segment < row.segments; ++segment) {
            tile.input[segment][each] = copy.runs[segment * row.rows + each].data();
        }
        tile.start[each] = row.start ? copy.starts[each].data() : nullptr;
        tile.residual[each] = row.residual ? copy.residuals[each].data() : nullptr;
        tile.output[each] = copy.outputs[each].data();
    }
    EngineKernels::Panel panel;
    if (row.halves) {
        panel.halves = copy.halves.data();
    } else {
        panel.values = copy.weights.data();
    }
    panel.depth = row.segments * row.segmentDepth;
    panel.bias = row.bias ? copy.bias.data() : nullptr;
    panel.columns = row.columns;
    EngineKernels::multiplyPanel(tile, panel, options);
    return copy.outputs;
}

std::string lanesName(Lanes lanes) { return lanes == Lanes::best ? "best lanes" : "portable lanes"; }

// Every output of a tile is the plain in-order arithmetic to the bit: the
// exact form on every lane, the fused form as std::fma's steps where the
// vector code runs (and exact where it does not), and within 1e-4 of the
// exact sums either way; outputs past a ragged panel's last and the memory
// before each row's outputs stay as they were.
TEST(EngineKernels, PanelOutputsAreThePlainInOrderArithmeticOfEveryShape) {
    const std::vector<PanelCase> cases{
        {"one row, one input, one output", 1, 1, 1, 1, false, false, false, false, Activation::none},
        {"a full tile of whole panels", 6, 1, 64, 16, false, false, true, false, Activation::none},
        {"ragged outputs and rows", 5, 1, 37, 13, false, true, true, true, Activation::relu},
        {"seven outputs, three rows", 3, 1, 9, 7, false, false, false, true, Activation::leaky},
        {"a convolution's nine runs", 4, 9, 5, 16, false, true, true, false, Activation::leaky},
        {"two runs of odd length", 2, 2, 17, 9, false, false, true, true, Activation::none},
        {"F16 weights, a full tile", 6, 1, 48, 16, true, false, true, false, Activation::none},
        {"F16 weights, ragged", 5, 1, 33, 11, true, false, false, false, Activation::none},
        {"F16 weights with every epilogue", 1, 3, 7, 15, true, true, true, true, Activation::relu},
        {"a long depth", 6, 1, 1000, 16, false, false, true, false, Activation::none},
    };
    const float slope = 0.125f;
    std::uint32_t seed = 1;
    for (const PanelCase& row : cases) {
        const TileData data = makeTile(row, seed++);
        const auto exact = reference(row, data, false, slope);
        const auto fused = reference(row, data, true, slope);
        for (const Arithmetic arithmetic : {Arithmetic::exact, Arithmetic::fused}) {
            for (const Lanes lanes : {Lanes::best, Lanes::portable}) {
                EngineKernels::PanelOptions options;
                options.arithmetic = arithmetic;
                options.lanes = lanes;
                options.epilogue = {row.activation, slope};
                options.offset = tileOffset;
                const bool fusedSteps =
                    arithmetic == Arithmetic::fused && lanes == Lanes::best && EngineKernels::vectorLanes();
                const auto& expected = fusedSteps ? fused : exact;
                const auto got = runKernel(row, data, options);
                for (int each = 0; each < row.rows; ++each) {
                    for (std::int64_t index = 0; index < tileOffset + panelWidth; ++index) {
                        SCOPED_TRACE(row.name + ", " + (arithmetic == Arithmetic::fused ? "fused, " : "exact, ") +
                                     lanesName(lanes) + ", row " + std::to_string(each) + ", place " +
                                     std::to_string(index));
                        const float value = got[each][index];
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected[each][index]))
                            << value << " against " << expected[each][index];
                        EXPECT_NEAR(value, exact[each][index], 1e-4f * std::max(1.0f, std::fabs(exact[each][index])));
                    }
                }
            }
        }
    }
}

// The F16 conversions: rounding to nearest with ties to even, subnormals,
// overflow to infinity, NaN kept a NaN, and every half read back exactly.
TEST(EngineKernels, HalvesRoundToNearestEvenAndReadBackExactly) {
    struct HalfCase {
        float value;
        std::uint16_t half;
    };
    const std::vector<HalfCase> cases{
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {1.0f + 0x1.0p-11f, 0x3c00},                  // a tie: to the even half below
        {1.0f + 3 * 0x1.0p-11f, 0x3c02},              // a tie: to the even half above
        {1.0f + 0x1.0p-11f + 0x1.0p-20f, 0x3c01},     // past the tie
        {65504.0f, 0x7bff},                           // the largest half
        {65520.0f, 0x7c00},                           // rounds past it: infinity
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {0x1.0p-24f, 0x0001},                         // the smallest subnormal
        {0x1.0p-14f, 0x0400},                         // the smallest normal
        {0x1.0p-26f, 0x0000},                         // below half the smallest: zero
    };
    for (const HalfCase& row : cases) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(EngineKernels::toHalf(row.value), row.half);
    }
    EXPECT_TRUE(std::isnan(EngineKernels::fromHalf(EngineKernels::toHalf(std::numeric_limits<float>::quiet_NaN()))));
    for (std::uint32_t half = 0; half < 0x10000; ++half) {
        const float value = EngineKernels::fromHalf(static_cast<std::uint16_t>(half));
        if (std::isnan(value)) continue;
        ASSERT_EQ(EngineKernels::toHalf(value), half) << "half " << half;
    }
}

}  // namespace EngineKernelsTests
}  // namespace auren
