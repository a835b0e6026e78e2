#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Kernels/EngineKernels.hpp"
#include "AurenPocket/Engine/FlowTransformerLayer.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "FlowReference.hpp"
#include "Support/StorageTestSupport.hpp"
#include "TinyPocketModel.hpp"

namespace auren {
namespace FlowTransformerLayerTests {

const std::string layerPrefix = "flow_lm.transformer.layers.0.";
constexpr std::int64_t modelWidth = 32;
constexpr std::int64_t modelHeads = 2;

// A random one-layer model of the engine's shape, written as safetensors and
// loaded as the engine loads them (converted to GGUF).
struct TinyLayer {
    explicit TinyLayer(bool layerScales, std::uint64_t seed = 11) {
        SeededGenerator generator(seed);
        TinyPocketModel::addRandomLayer(tensors, layerPrefix, modelWidth, 4 * modelWidth, layerScales, generator);
        TinyPocketModel::writeSafetensors(folder / "model.safetensors", tensors);
    }
    PocketWeights weights() const {
        return TinyPocketModel::loadConverted(folder / "model.safetensors");
    }
    testsupport::TemporaryFolder folder;
    TinyPocketModel::Tensors tensors;
};

FlowReference::Matrix randomRows(std::size_t count, std::uint64_t seed) {
    SeededGenerator generator(seed);
    FlowReference::Matrix rows(count);
    for (auto& row : rows) {
        for (std::int64_t index = 0; index < modelWidth; ++index) row.push_back(generator.normal());
    }
    return rows;
}

std::vector<float> flatten(const FlowReference::Matrix& rows) {
    std::vector<float> flat;
    for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
    return flat;
}

FlowReference::Matrix narrowed(FlowReference::Matrix rows) {
    for (auto& row : rows) {
        for (double& value : row) value = static_cast<double>(static_cast<float>(value));
    }
    return rows;
}

void expectRowsNear(const std::vector<float>& actual, const FlowReference::Matrix& expected, const std::string& what) {
    const std::vector<float> flat = flatten(expected);
    ASSERT_EQ(actual.size(), flat.size()) << what;
    for (std::size_t index = 0; index < flat.size(); ++index) {
        ASSERT_NEAR(actual[index], flat[index], 2e-4 * (1.0 + std::abs(flat[index]))) << what << " at " << index;
    }
}

struct PrefixCase {
    std::string name;
    std::size_t voiceRows;  // rows of the voice's state in the cache
    std::size_t newRows;
    bool layerScales;
};

// The voice's state as a cache of given keys and values, then new rows:
// each new row sees the whole state and the new rows up to itself, at
// positions after the state.
TEST(FlowTransformerLayer, MatchesThePlainReferenceAfterTheVoiceState) {
    const std::vector<PrefixCase> cases{
        {"no state, five rows", 0, 5, false},
        {"state of three, one row", 3, 1, true},
        {"state of four, three rows", 4, 3, true},
    };
    for (const auto& row : cases) {
        const TinyLayer model(row.layerScales);
        const PocketWeights weights = model.weights();
        const FlowTransformerLayer layer(weights, layerPrefix, {modelWidth, modelHeads});
        FlowReference::Matrix keys = narrowed(randomRows(row.voiceRows, 21));
        FlowReference::Matrix values = narrowed(randomRows(row.voiceRows, 22));
        FlowLayerCache cache{flatten(keys), flatten(values), row.voiceRows};
        const FlowReference::Matrix input = narrowed(randomRows(row.newRows, 23));

        const std::vector<float> output = layer.forward(flatten(input), cache, 2);
        const FlowReference::Matrix expected =
            FlowReference::transformerLayer(model.tensors, layerPrefix, input, modelHeads, keys, values);
        expectRowsNear(output, expected, row.name);
        EXPECT_EQ(cache.length, row.voiceRows + row.newRows) << row.name;
        expectRowsNear(cache.keys, keys, row.name + ": keys");
        expectRowsNear(cache.values, values, row.name + ": values");
    }
}

// Streaming: rows fed one at a time through the cache give what all of them
// give at once.
TEST(FlowTransformerLayer, RowsOneAtATimeMatchAllAtOnce) {
    const TinyLayer model(true);
    const PocketWeights weights = model.weights();
    const FlowTransformerLayer layer(weights, layerPrefix, {modelWidth, modelHeads});
    const std::vector<float> input = flatten(narrowed(randomRows(4, 31)));
    FlowLayerCache together;
    const std::vector<float> whole = layer.forward(input, together, 1);
    FlowLayerCache streamed;
    std::vector<float> pieces;
    for (std::size_t row = 0; row < 4; ++row) {
        const std::vector<float> one(input.begin() + static_cast<long>(row * modelWidth),
                                     input.begin() + static_cast<long>((row + 1) * modelWidth));
        const std::vector<float> out = layer.forward(one, streamed, 1);
        pieces.insert(pieces.end(), out.begin(), out.end());
    }
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t index = 0; index < whole.size(); ++index) EXPECT_NEAR(pieces[index], whole[index], 1e-5);
    EXPECT_EQ(streamed.keys.size(), together.keys.size());
}

// The graph writes new rows' keys and values into the cache's own room: rows
// left past the kept ones (by a frame whose computation failed) are written
// over, and the next rows see only the kept ones; a cache shorter than it
// says is refused.
TEST(FlowTransformerLayer, RoomLeftPastTheKeptRowsIsWrittenOverAndAShortCacheRefused) {
    const TinyLayer model(false);
    const PocketWeights weights = model.weights();
    const FlowTransformerLayer layer(weights, layerPrefix, {modelWidth, modelHeads});
    const std::vector<float> first = flatten(randomRows(3, 41));
    const std::vector<float> next = flatten(randomRows(2, 42));
    FlowLayerCache clean;
    layer.forward(first, clean, 1);
    FlowLayerCache left = clean;
    left.keys.resize(left.keys.size() + 4 * modelWidth, 1e6f);
    left.values.resize(left.values.size() + 4 * modelWidth, -1e6f);
    const std::vector<float> wanted = layer.forward(next, clean, 2);
    EXPECT_EQ(layer.forward(next, left, 2), wanted);
    EXPECT_EQ(left.length, 5u);
    EXPECT_EQ(left.keys, clean.keys);
    EXPECT_EQ(left.values, clean.values);
    FlowLayerCache shortCache = clean;
    shortCache.values.resize(shortCache.values.size() - 1);
    EXPECT_THROW(layer.forward(next, shortCache, 1), AurenError);
}

// With a window of three rows, each row sees itself and the two before it,
// however the rows arrive; the cache keeps only the rows later ones can see.
TEST(FlowTransformerLayer, AnAttentionWindowSeesOnlyTheRowsWithinIt) {
    const TinyLayer model(true);
    const PocketWeights weights = model.weights();
    FlowTransformerLayer::Shape shape{modelWidth, modelHeads};
    shape.context = 3;
    const FlowTransformerLayer layer(weights, layerPrefix, shape);
    const FlowReference::Matrix input = narrowed(randomRows(6, 37));
    FlowReference::Matrix keys;
    FlowReference::Matrix values;
    const FlowReference::Matrix expected =
        FlowReference::transformerLayer(model.tensors, layerPrefix, input, modelHeads, keys, values, 3);
    const std::vector<std::vector<std::size_t>> chunkings{{6}, {1, 1, 1, 1, 1, 1}, {2, 4}};
    for (const auto& chunks : chunkings) {
        FlowLayerCache cache;
        std::vector<float> output;
        std::size_t first = 0;
        for (const std::size_t count : chunks) {
            const FlowReference::Matrix part(input.begin() + static_cast<long>(first),
                                             input.begin() + static_cast<long>(first + count));
            const std::vector<float> out = layer.forward(flatten(part), cache, 1);
            output.insert(output.end(), out.begin(), out.end());
            first += count;
            EXPECT_LE(cache.length, 2u);
            EXPECT_EQ(cache.offset + cache.length, first);
        }
        expectRowsNear(output, expected, std::to_string(chunks.size()) + " chunks");
    }
}

struct RefusalCase {
    std::string name;
    std::string tensor;
    std::vector<std::int64_t> shape;
};

// The attention's weighted values: each output the in-order sum of its
// rounded products, bit for bit, eight lanes wide or not, however the rows
// and heads are split between threads.
TEST(FlowTransformerLayer, WeightedValuesAreTheInOrderSumsWhateverTheLanesAndTheSplit) {
    const std::vector<FlowTransformerLayer::Attention> cases{
        {5, 1, 2, 64},     // a frame of the flow model
        {40, 16, 8, 64},   // the decoder's rows
        {7, 3, 2, 12},     // heads narrower than the lanes and not a multiple of them
    };
    for (const auto& shape : cases) {
        SeededGenerator generator(static_cast<std::uint64_t>(shape.keys));
        std::vector<float> weights(static_cast<std::size_t>(shape.keys * shape.rows * shape.heads));
        std::vector<float> values(static_cast<std::size_t>(shape.keys * shape.heads * shape.headWidth));
        generator.fillNormal(weights.data(), weights.size(), 1.0);
        generator.fillNormal(values.data(), values.size(), 1.0);
        std::vector<float> wanted(static_cast<std::size_t>(shape.rows * shape.heads * shape.headWidth));
        for (std::int64_t row = 0; row < shape.rows; ++row) {
            for (std::int64_t head = 0; head < shape.heads; ++head) {
                for (std::int64_t index = 0; index < shape.headWidth; ++index) {
                    float sum = 0.0f;
                    for (std::int64_t key = 0; key < shape.keys; ++key) {
                        const float product = weights[(head * shape.rows + row) * shape.keys + key] *
                                              values[(key * shape.heads + head) * shape.headWidth + index];
                        sum = sum + product;
                    }
                    wanted[(row * shape.heads + head) * shape.headWidth + index] = sum;
                }
            }
        }
        for (const bool wide : {false, EngineKernels::vectorLanes()}) {
            for (const int parts : {1, 2, 3, 5}) {
                std::vector<float> out(wanted.size(), -1.0f);
                for (int part = 0; part < parts; ++part) {
                    FlowTransformerLayer::weightedRows(weights.data(), values.data(), out.data(), shape, part, parts,
                                                       wide);
                }
                EXPECT_EQ(out, wanted) << shape.keys << " keys, " << parts << " parts, wide " << wide;
            }
        }
    }
}

struct StorageCase {
    PocketMatrices::Storage storage;
    std::string name;
    double tolerance;  // of the largest F32 output, key or value
};

// Projections kept in less than F32 keep every output, key and value near
// the F32 ones: F16 (as ggml's tensors or as panels) within 1 % of the
// largest, ggml's 8-bit blocks (which round the rows to 8-bit blocks too)
// within 2 %.
TEST(FlowTransformerLayer, WeightsInLessThanF32StayCloseToTheFullOnes) {
    const std::vector<StorageCase> cases{
        {PocketMatrices::Storage::half, "F16", 0.01},
        {PocketMatrices::Storage::halfPanels, "F16 panels", 0.01},
        {PocketMatrices::Storage::eightBit, "8-bit blocks", 0.02},
    };
    const TinyLayer model(true);
    const PocketWeights weights = model.weights();
    const FlowTransformerLayer full(weights, layerPrefix, {modelWidth, modelHeads});
    const std::vector<float> rows = flatten(randomRows(6, 31));
    FlowLayerCache fullCache;
    const std::vector<float> exact = full.forward(rows, fullCache, 1);
    for (const auto& row : cases) {
        FlowTransformerLayer::Shape shape{modelWidth, modelHeads};
        shape.weights = row.storage;
        const FlowTransformerLayer kept(weights, layerPrefix, shape);
        FlowLayerCache cache;
        const std::vector<float> output = kept.forward(rows, cache, 2);
        const auto expectClose = [&](const std::vector<float>& got, const std::vector<float>& wanted,
                                     const char* what) {
            ASSERT_EQ(got.size(), wanted.size()) << row.name << " " << what;
            double largest = 0.0;
            for (const float value : wanted) largest = std::max(largest, double(std::abs(value)));
            for (std::size_t index = 0; index < wanted.size(); ++index) {
                ASSERT_NEAR(got[index], wanted[index], row.tolerance * largest)
                    << row.name << " " << what << " " << index;
            }
        };
        expectClose(output, exact, "output");
        expectClose(cache.keys, fullCache.keys, "key");
        expectClose(cache.values, fullCache.values, "value");
        EXPECT_NE(output, exact) << row.name << ": the kept weights are used";
    }
}

TEST(FlowTransformerLayer, RefusesWeightsOfAnotherShape) {
    const std::vector<RefusalCase> cases{
        {"query, key and value projection too narrow", "self_attn.in_proj.weight", {2 * modelWidth, modelWidth}},
        {"feed-forward layers that do not meet", "linear2.weight", {modelWidth, 3 * modelWidth}},
        {"layer norm of another width", "norm2.bias", {modelWidth + 1}},
    };
    for (const auto& row : cases) {
        TinyLayer model(false);
        auto& tensor = model.tensors[layerPrefix + row.tensor];
        tensor.shape = row.shape;
        std::size_t count = 1;
        for (const auto extent : row.shape) count *= static_cast<std::size_t>(extent);
        tensor.values.assign(count, 0.5f);
        TinyPocketModel::writeSafetensors(model.folder / "model.safetensors", model.tensors);
        const PocketWeights weights = model.weights();
        try {
            FlowTransformerLayer(weights, layerPrefix, {modelWidth, modelHeads});
            ADD_FAILURE() << row.name;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << row.name;
            EXPECT_NE(error.message().find(layerPrefix + row.tensor), std::string::npos) << error.message();
        }
    }
    TinyLayer missing(false);
    missing.tensors.erase(layerPrefix + "norm1.weight");
    TinyPocketModel::writeSafetensors(missing.folder / "model.safetensors", missing.tensors);
    const PocketWeights weights = missing.weights();
    EXPECT_THROW(FlowTransformerLayer(weights, layerPrefix, {modelWidth, modelHeads}), AurenError);
}

}  // namespace FlowTransformerLayerTests
}  // namespace auren

