#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PanelProduct.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"

namespace auren {
namespace PanelProductTests {

struct ProductCase {
    std::string name;
    std::int64_t inputs;
    std::int64_t outputs;
    std::int64_t columns;
    std::int64_t columnStride;  // the inputs of column c start at c * columnStride
    bool bias;
};

// Weights that F16 holds exactly (multiples of 1/1024 below 2 in size), so
// the product's floats can be foreseen; inputs of any float.
std::vector<float> exactWeights(std::int64_t count, std::uint64_t seed) {
    SeededGenerator generator(seed);
    std::vector<float> values(static_cast<std::size_t>(count));
    for (float& value : values) {
        value = std::clamp(std::round(static_cast<float>(generator.normal()) * 512.0f), -2047.0f, 2047.0f) / 1024.0f;
    }
    return values;
}

std::vector<float> randomFloats(std::int64_t count, std::uint64_t seed) {
    SeededGenerator generator(seed);
    std::vector<float> values(static_cast<std::size_t>(count));
    for (float& value : values) value = static_cast<float>(generator.normal());
    return values;
}

// What the product promises, one output at a time: the in-order float sum
// of rounded products, from zero, then the bias.
std::vector<float> inOrder(const std::vector<float>& weights, const std::vector<float>& columns,
                           const std::vector<float>& bias, const ProductCase& row) {
    std::vector<float> out(static_cast<std::size_t>(row.columns * row.outputs));
    for (std::int64_t column = 0; column < row.columns; ++column) {
        for (std::int64_t output = 0; output < row.outputs; ++output) {
            float sum = 0.0f;
            for (std::int64_t input = 0; input < row.inputs; ++input) {
                const float product = weights[output * row.inputs + input] * columns[column * row.columnStride + input];
                sum = sum + product;
            }
            if (!bias.empty()) sum = sum + bias[output];
            out[column * row.outputs + output] = sum;
        }
    }
    return out;
}

std::vector<float> run(const PanelProduct& product, const std::vector<float>& columns, const std::vector<float>& bias,
                       const ProductCase& row, int parts) {
    std::vector<float> out(static_cast<std::size_t>(row.columns * row.outputs), -1.0f);
    for (int part = 0; part < parts; ++part) {
        product.multiply(columns.data(), static_cast<std::size_t>(row.columnStride), row.columns,
                         bias.empty() ? nullptr : bias.data(), out.data(), static_cast<std::size_t>(row.outputs),
                         part, parts);
    }
    return out;
}

// Every output is the in-order sum of its products to the bit, with and
// without wide lanes and however the work is split between threads: whole
// and ragged panels and tiles, columns that overlap as a convolution's do.
TEST(PanelProduct, EveryOutputIsTheInOrderSumWhateverTheLanesAndTheSplit) {
    const std::vector<ProductCase> cases{
        {"one panel, one column", 5, 16, 1, 5, false},
        {"ragged panels and tiles", 37, 21, 13, 37, true},
        {"many panels, few columns", 64, 80, 4, 64, true},
        {"overlapping columns", 12, 32, 25, 4, true},
        {"one output", 7, 1, 9, 7, false},
        {"long sums", 1000, 48, 7, 1000, false},
    };
    for (const auto& row : cases) {
        const std::vector<float> weights = exactWeights(row.inputs * row.outputs, 11);
        const std::vector<float> columns =
            randomFloats((row.columns - 1) * row.columnStride + row.inputs, 12);
        const std::vector<float> bias = row.bias ? randomFloats(row.outputs, 13) : std::vector<float>{};
        const std::vector<float> wanted = inOrder(weights, columns, bias, row);
        const PanelProduct best(weights, row.inputs, row.outputs);
        const PanelProduct portable(weights, row.inputs, row.outputs, PanelProduct::Lanes::portable);
        for (const int parts : {1, 2, 3, 7}) {
            EXPECT_EQ(run(best, columns, bias, row, parts), wanted) << row.name << ", " << parts << " parts";
            EXPECT_EQ(run(portable, columns, bias, row, parts), wanted)
                << row.name << ", " << parts << " parts, plain arithmetic";
        }
    }
}

// Weights are kept as F16, rounded to nearest with ties to even: a product
// by a column of one reads each kept weight back.
TEST(PanelProduct, KeepsWeightsAsF16RoundedToNearestEven) {
    struct Rounding {
        std::string name;
        float weight;
        float kept;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<Rounding> cases{
        {"exact", 0.75f, 0.75f},
        {"a tie to the even one below", 1.0f + 0x1.0p-11f, 1.0f},
        {"a tie to the even one above", 1.0f + 0x1.8p-10f, 1.0f + 0x1.0p-9f},
        {"past the tie", 1.0f + 0x1.2p-11f, 1.0f + 0x1.0p-10f},
        {"negative", -3.0f - 0x1.0p-11f, -3.0f},
        {"the largest F16", 65519.0f, 65504.0f},
        {"too large", 65520.0f, infinity},
        {"negative infinity", -infinity, -infinity},
        {"a subnormal", 0x1.8p-24f, 0x1.0p-23f},
        {"below half the smallest subnormal", 0x1.0p-26f, 0.0f},
    };
    std::vector<float> weights;
    for (const auto& row : cases) weights.push_back(row.weight);
    weights.push_back(std::numeric_limits<float>::quiet_NaN());
    const auto outputs = static_cast<std::int64_t>(weights.size());
    for (const auto lanes : {PanelProduct::Lanes::best, PanelProduct::Lanes::portable}) {
        const PanelProduct product(weights, 1, outputs, lanes);
        const std::vector<float> one{1.0f};
        std::vector<float> kept(weights.size());
        product.multiply(one.data(), 1, 1, nullptr, kept.data(), kept.size(), 0, 1);
        for (std::size_t index = 0; index < cases.size(); ++index) {
            EXPECT_EQ(kept[index], cases[index].kept) << cases[index].name;
            EXPECT_EQ(std::signbit(kept[index]), std::signbit(cases[index].kept)) << cases[index].name;
        }
        EXPECT_TRUE(std::isnan(kept.back()));
    }
}

TEST(PanelProduct, RefusesWeightsOfAnotherSize) {
    const std::vector<float> weights(12, 0.5f);
    EXPECT_THROW(PanelProduct(weights, 5, 2), AurenError);
    EXPECT_THROW(PanelProduct(weights, 0, 12), AurenError);
    EXPECT_NO_THROW(PanelProduct(weights, 4, 3));
}

}  // namespace PanelProductTests
}  // namespace auren
