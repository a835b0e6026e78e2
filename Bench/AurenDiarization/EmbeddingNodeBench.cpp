#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "AurenDiarization/Engine/EmbeddingWeightStore.hpp"
#include "AurenDiarization/Engine/FoldedConvolution.hpp"
#include "AurenGgml/EngineGraph.hpp"
#include "Support/NormalValues.hpp"

#include <ggml.h>

namespace auren {
namespace {

using ConvolutionForm = EmbeddingWeightStore::ConvolutionForm;

// The speaker-embedding network's convolutions in both forms, in the same
// run: the custom operation (panels read in place, or Winograd's form for the
// 3×3 ones of stride 1 over 32 channels or more) beside ggml's own operations
// (permute to frames innermost, im2col and mul_mat in F32, add, relu), on the
// published ResNet34's shapes (a stem of 32 channels, stages of 32, 64, 128
// and 256) over one 10 s piece (998 frames of 80 bins; the network computes
// pieces of that length one per graph) on two threads, the kernels rounded
// to F16 as the published model's file holds them. Each iteration lays out
// and computes one graph of the one node.
constexpr int embeddingNodeThreads = 2;

struct EmbeddingNodeShape {
    const char* name;
    std::int64_t inputs;
    std::int64_t outputs;
    std::int64_t size;
    int stride;
    std::int64_t frames;
    std::int64_t bins;
    bool residual;
    bool relu;
};

constexpr EmbeddingNodeShape embeddingNodeShapes[] = {
    {"conv1", 1, 32, 3, 1, 998, 80, false, true},
    {"layer1.conv1", 32, 32, 3, 1, 998, 80, false, true},
    {"layer1.conv2+residual", 32, 32, 3, 1, 998, 80, true, true},
    {"layer2.0.conv1 (stride 2)", 32, 64, 3, 2, 998, 80, false, true},
    {"layer2.0.shortcut", 32, 64, 1, 2, 998, 80, false, false},
    {"layer2.conv2+residual", 64, 64, 3, 1, 499, 40, true, true},
    {"layer3.0.conv1 (stride 2)", 64, 128, 3, 2, 499, 40, false, true},
    {"layer3.0.shortcut", 64, 128, 1, 2, 499, 40, false, false},
    {"layer3.conv2+residual", 128, 128, 3, 1, 250, 20, true, true},
    {"layer4.0.conv1 (stride 2)", 128, 256, 3, 2, 250, 20, false, true},
    {"layer4.0.shortcut", 128, 256, 1, 2, 250, 20, false, false},
    {"layer4.conv2+residual", 256, 256, 3, 1, 125, 10, true, true},
};

void embeddingConvolutionNode(benchmark::State& state, ConvolutionForm form) {
    const auto& shape = embeddingNodeShapes[state.range(0)];
    FoldedConvolution::Folded folded;
    folded.inputChannels = shape.inputs;
    folded.outputChannels = shape.outputs;
    folded.size = shape.size;
    folded.stride = shape.stride;
    const auto depth = shape.size * shape.size * shape.inputs;
    folded.kernel = testsupport::normalValues(static_cast<std::size_t>(depth * shape.outputs), 1,
                                        std::sqrt(2.0f / static_cast<float>(depth)));
    folded.bias = testsupport::normalValues(static_cast<std::size_t>(shape.outputs), 2, 0.1f);
    EmbeddingWeightStore store(EmbeddingWeightStore::Precision::f16, 32, form);
    const auto convolution = FoldedConvolution::keep(folded, store);
    store.finish();
    const auto input = testsupport::normalValues(static_cast<std::size_t>(shape.inputs * shape.frames * shape.bins), 3, 1.0f);
    const auto framesOut = (shape.frames - 1) / shape.stride + 1, binsOut = (shape.bins - 1) / shape.stride + 1;
    const auto residual =
        testsupport::normalValues(static_cast<std::size_t>(shape.residual ? shape.outputs * framesOut * binsOut : 0), 4, 1.0f);
    for (auto _ : state) {
        EngineGraph graph({});
        lm_ggml_tensor* x = graph.input(input, {shape.inputs, shape.frames, shape.bins, 1});
        lm_ggml_tensor* added =
            shape.residual ? graph.input(residual, {shape.outputs, framesOut, binsOut, 1}) : nullptr;
        lm_ggml_tensor* output = convolution.apply(graph, x, shape.name, shape.relu, added);
        graph.compute({output}, embeddingNodeThreads);
        benchmark::DoNotOptimize(output->data);
    }
    state.SetLabel(shape.name);
}

void BM_EmbeddingConvolutionCustom(benchmark::State& state) {
    embeddingConvolutionNode(state, ConvolutionForm::custom);
}
BENCHMARK(BM_EmbeddingConvolutionCustom)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbeddingConvolutionBoundGgml(benchmark::State& state) {
    embeddingConvolutionNode(state, ConvolutionForm::ggml);
}
BENCHMARK(BM_EmbeddingConvolutionBoundGgml)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren
