#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/SegmentationBlockEnd.hpp"
#include "AurenDiarization/Engine/SegmentationDense.hpp"
#include "AurenDiarization/Engine/SegmentationRecurrence.hpp"
#include "AurenGgml/EngineGraph.hpp"
#include "Support/NormalValues.hpp"

#include <ggml.h>

namespace auren {
namespace {

// The segmentation network's products (the sinc filters, the convolutions,
// the dense layers), block ends (the first one's over the sinc filters'
// rows too) and LSTM recurrences in both forms, in
// the same run: the custom operations beside ggml's own operations (mul_mat,
// add, leaky_relu; transpose, pool_1d, norm, mul, add, leaky_relu; a step's
// mul_mat, add, sigmoid, tanh, mul and the concat of the states), on the
// published model's shapes (60 channels into the
// first LSTM layer, bidirectional layers of 128, linear layers of 128, 7
// classes) over a batch of six 10 s windows (589 frames each) on two threads,
// as the track segmentation runs them. Each iteration lays out and computes
// one graph of the one node.
constexpr std::int64_t segmentationNodeFrames = 589;
constexpr std::int64_t segmentationNodeWindows = 6;
constexpr int segmentationNodeThreads = 2;

// A dense node over rows of `taps` frames of `channels` a `stride` apart
// (the sinc filters and convolutions over views of their input; one frame
// for the others).
struct SegmentationNodeShape {
    const char* name;
    std::int64_t channels;
    std::int64_t taps;
    std::int64_t stride;
    std::int64_t framesIn;
    std::int64_t rows;
    std::int64_t windows;
    std::int64_t outputs;
    bool leaky;
    bool bias;
};

// sinc (six windows one after the other), sincnet.conv.1, sincnet.conv.2,
// lstm.0.input, lstm.<1-3>.input, linear.0, linear.1, classifier.
constexpr std::int64_t segmentationNodeSamples = 6 * 160000;
constexpr SegmentationNodeShape segmentationNodeShapes[] = {
    {"sinc", 1, 251, 10, segmentationNodeSamples, 95975, 1, 80, false, false},
    {"sincnet.conv.1", 80, 5, 1, 5325, 5321, segmentationNodeWindows, 60, false, true},
    {"sincnet.conv.2", 60, 5, 1, 1773, 1769, segmentationNodeWindows, 60, false, true},
    {"lstm.0.input", 60, 1, 1, segmentationNodeFrames, segmentationNodeFrames, segmentationNodeWindows, 1024, false, true},
    {"lstm.1.input", 256, 1, 1, segmentationNodeFrames, segmentationNodeFrames, segmentationNodeWindows, 1024, false, true},
    {"linear.0", 256, 1, 1, segmentationNodeFrames, segmentationNodeFrames, segmentationNodeWindows, 128, true, true},
    {"linear.1", 128, 1, 1, segmentationNodeFrames, segmentationNodeFrames, segmentationNodeWindows, 128, true, true},
    {"classifier", 128, 1, 1, segmentationNodeFrames, segmentationNodeFrames, segmentationNodeWindows, 7, false, true},
};

void segmentationDenseNode(benchmark::State& state, SegmentationDense::Form form) {
    const auto& shape = segmentationNodeShapes[state.range(0)];
    const auto inputs = shape.taps * shape.channels;
    const auto weights = testsupport::normalValues(static_cast<std::size_t>(inputs * shape.outputs), 1,
                                                1.0f / std::sqrt(static_cast<float>(inputs)));
    const auto bias = testsupport::normalValues(static_cast<std::size_t>(shape.bias ? shape.outputs : 0), 2, 0.1f);
    const SegmentationDense layer(
        {shape.name, weights, bias, inputs, shape.outputs, shape.leaky, 0.01f, shape.taps, shape.stride});
    const auto input =
        testsupport::normalValues(static_cast<std::size_t>(shape.channels * shape.framesIn * shape.windows), 3, 1.0f);
    for (auto _ : state) {
        EngineGraph graph({});
        lm_ggml_tensor* x = graph.input(input, {shape.channels, shape.framesIn, shape.windows});
        SegmentationDense::Claims claims;
        lm_ggml_tensor* output = layer.apply(graph.context(), x, form, claims);
        if (output->ne[1] != shape.rows) state.SkipWithError("the node has another number of rows");
        graph.compute({output}, segmentationNodeThreads);
        benchmark::DoNotOptimize(output->data);
    }
    state.SetLabel(shape.name);
}

void BM_SegmentationDensePanel(benchmark::State& state) {
    segmentationDenseNode(state, SegmentationDense::Form::panel);
}
BENCHMARK(BM_SegmentationDensePanel)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SegmentationDenseBoundGgml(benchmark::State& state) {
    segmentationDenseNode(state, SegmentationDense::Form::ggml);
}
BENCHMARK(BM_SegmentationDenseBoundGgml)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ends of the second and third SincNet blocks: 60 channels, 5321 and
// 1769 frames in.
constexpr std::int64_t segmentationBlockEndFrames[] = {5321, 1769};
constexpr std::int64_t segmentationBlockEndChannels = 60;

void segmentationBlockEndNode(benchmark::State& state, SegmentationBlockEnd::Form form) {
    const auto frames = segmentationBlockEndFrames[state.range(0)];
    const auto scale = testsupport::normalValues(static_cast<std::size_t>(segmentationBlockEndChannels), 4, 0.2f);
    const auto shift = testsupport::normalValues(static_cast<std::size_t>(segmentationBlockEndChannels), 5, 0.1f);
    const SegmentationBlockEnd end({"sincnet." + std::to_string(state.range(0) + 1), scale, shift});
    const auto input = testsupport::normalValues(
        static_cast<std::size_t>(segmentationBlockEndChannels * frames * segmentationNodeWindows), 6, 1.0f);
    for (auto _ : state) {
        EngineGraph graph({});
        lm_ggml_tensor* x = graph.input(input, {segmentationBlockEndChannels, frames, segmentationNodeWindows});
        SegmentationBlockEnd::Claims claims;
        lm_ggml_tensor* output = end.apply(graph.context(), x, form, claims);
        graph.compute({output}, segmentationNodeThreads);
        benchmark::DoNotOptimize(output->data);
    }
    state.SetLabel("sincnet." + std::to_string(state.range(0) + 1));
}

void BM_SegmentationBlockEndCustom(benchmark::State& state) {
    segmentationBlockEndNode(state, SegmentationBlockEnd::Form::custom);
}
BENCHMARK(BM_SegmentationBlockEndCustom)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SegmentationBlockEndBoundGgml(benchmark::State& state) {
    segmentationBlockEndNode(state, SegmentationBlockEnd::Form::ggml);
}
BENCHMARK(BM_SegmentationBlockEndBoundGgml)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first block's end over the sinc filters' rows of the six windows one
// after the other (80 channels, 95975 rows, each window's 15975 rows from a
// multiple of 16000 on, 5325 pooled frames), each window's rows read
// through its own scale and shifts.
void segmentationSincBlockEndNode(benchmark::State& state, SegmentationBlockEnd::Form form) {
    constexpr std::int64_t channels = 80, rows = 95975, frames = 5325;
    const auto scale = testsupport::normalValues(static_cast<std::size_t>(channels), 10, 0.2f);
    const auto shift = testsupport::normalValues(static_cast<std::size_t>(channels), 11, 0.1f);
    const SegmentationBlockEnd end({"sincnet.0", scale, shift});
    const auto input = testsupport::normalValues(static_cast<std::size_t>(channels * rows), 12, 1.0f);
    std::vector<std::int64_t> firstRows;
    for (std::int64_t window = 0; window < segmentationNodeWindows; ++window) firstRows.push_back(window * 16000);
    const auto scales = testsupport::normalValues(static_cast<std::size_t>(segmentationNodeWindows), 13, 1.0f);
    const auto shifts = testsupport::normalValues(static_cast<std::size_t>(channels * segmentationNodeWindows), 14, 0.3f);
    for (auto _ : state) {
        EngineGraph graph({});
        lm_ggml_tensor* x = graph.input(input, {channels, rows, 1});
        SegmentationBlockEnd::SincWindows sinc{firstRows, scales, shifts, nullptr, frames};
        sinc.shiftTensor = graph.input(shifts, {channels, 1, segmentationNodeWindows});
        SegmentationBlockEnd::Claims claims;
        lm_ggml_tensor* output = end.applySinc(graph.context(), x, sinc, form, claims);
        graph.compute({output}, segmentationNodeThreads);
        benchmark::DoNotOptimize(output->data);
    }
    state.SetLabel("sincnet.0");
}

void BM_SegmentationSincBlockEndCustom(benchmark::State& state) {
    segmentationSincBlockEndNode(state, SegmentationBlockEnd::Form::custom);
}
BENCHMARK(BM_SegmentationSincBlockEndCustom)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SegmentationSincBlockEndBoundGgml(benchmark::State& state) {
    segmentationSincBlockEndNode(state, SegmentationBlockEnd::Form::ggml);
}
BENCHMARK(BM_SegmentationSincBlockEndBoundGgml)->Unit(benchmark::kMillisecond)->UseRealTime();

// An LSTM layer's recurrence: bidirectional, 128 hidden, over the 589
// frames of each of the six windows (every layer of the network has this shape).
constexpr std::int64_t segmentationRecurrenceHidden = 128;

void segmentationRecurrenceNode(benchmark::State& state, SegmentationRecurrence::Form form) {
    constexpr auto hidden = segmentationRecurrenceHidden;
    const auto bound = 1.0f / std::sqrt(static_cast<float>(hidden));
    const auto forward = testsupport::normalValues(static_cast<std::size_t>(4 * hidden * hidden), 7, bound);
    const auto reverse = testsupport::normalValues(static_cast<std::size_t>(4 * hidden * hidden), 8, bound);
    const SegmentationRecurrence layer({"lstm.0", {forward, reverse}, 2, hidden});
    const auto input = testsupport::normalValues(
        static_cast<std::size_t>(2 * 4 * hidden * segmentationNodeFrames * segmentationNodeWindows), 9, 1.0f);
    for (auto _ : state) {
        EngineGraph graph({.nodes = EngineGraph::Options{}.nodes + SegmentationRecurrence::ggmlNodes(2, segmentationNodeFrames)});
        lm_ggml_tensor* x = graph.input(input, {2 * 4 * hidden, segmentationNodeFrames, segmentationNodeWindows});
        SegmentationRecurrence::Claims claims;
        lm_ggml_tensor* output = layer.apply(graph.context(), x, form, claims);
        graph.compute({output}, segmentationNodeThreads);
        benchmark::DoNotOptimize(output->data);
    }
    state.SetLabel("lstm.<l>");
}

void BM_SegmentationRecurrenceCustom(benchmark::State& state) {
    segmentationRecurrenceNode(state, SegmentationRecurrence::Form::custom);
}
BENCHMARK(BM_SegmentationRecurrenceCustom)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SegmentationRecurrenceBoundGgml(benchmark::State& state) {
    segmentationRecurrenceNode(state, SegmentationRecurrence::Form::ggml);
}
BENCHMARK(BM_SegmentationRecurrenceBoundGgml)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren
