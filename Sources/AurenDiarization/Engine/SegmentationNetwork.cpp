/*
 * Turns the stored weights of a speaker segmentation network into layer objects and runs batches
 * of waveform windows through them as one ggml graph. Loading goes front to back, since each stage
 * leaves the width of its output for the next one to check its tensors against. Both public ways
 * of running lay their windows in one sample buffer at multiples of the sinc stride and end in
 * runStored, which filters that buffer once and applies each window's normalisation to the filter
 * outputs afterwards. Running is const and reads the loaded layers without changing them.
 */
#include "AurenDiarization/Engine/SegmentationNetwork.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/PanelMatrix.hpp"
#include "AurenDiarization/Engine/SegmentationBlockEnd.hpp"
#include "AurenDiarization/Engine/SegmentationRecurrence.hpp"
#include "AurenDiarization/Engine/SincFilters.hpp"
#include "AurenGgml/EngineGraph.hpp"

#include <ggml.h>

namespace auren {

// The loader fills this once and runStored reads it. blocks has at least one entry, and blocks[0]
// keeps its convolution empty and its taps at 0 because the sinc filters stand in for it.
struct SegmentationNetwork::Layers {
    // A SincNet block: the convolution (none for the sinc filters), as rows
    // of taps × channels (channels innermost) with its bias, and its end
    // (pool, instance norm, leaky ReLU).
    struct Block {
        SegmentationDense convolution;
        std::int64_t taps = 0;
        SegmentationBlockEnd end;
    };
    // One LSTM layer: both directions' input weights as one matrix (the
    // forward direction's gates first) with both biases summed, and the
    // recurrence over its projections.
    struct Recurrent {
        SegmentationDense input;
        SegmentationRecurrence recurrence;
    };

    float waveScale = 1;
    float waveShift = 0;
    // The sinc filters (filters × taps) and each filter's sum of taps.
    SegmentationDense sincFilters;
    // A constant added to the waveform changes a filter's output by that constant times its sum of
    // taps. runStored needs these sums to apply a window's normalisation after filtering.
    std::vector<double> sincSums;
    std::int64_t sincFilterCount = 0;
    std::int64_t sincKernel = 0;
    std::vector<Block> blocks;
    std::vector<Recurrent> recurrent;
    int directions = 1;
    // The state size of one direction; a layer's output frame holds directions × hidden values.
    std::int64_t hidden = 0;
    std::vector<SegmentationDense> linear;
    SegmentationDense classifier;
};

namespace {

// The layer kinds' constants: the sinc convolution's stride, each block's
// max-pool, the input's sample rate, the sinc filters' floors, the norms'
// epsilon and the leaky ReLU's slope.
constexpr std::int64_t segmentationSincStride = 10;
// Serves as both the pool's size and its stride, so n frames (at least 3) become n / 3 rounded
// down: 10 frames give (10 - 3) / 3 + 1 = 3.
constexpr std::int64_t segmentationPoolSize = 3;
constexpr double segmentationSampleRate = 16000;
constexpr double segmentationMinimumLowHz = 50;
constexpr double segmentationMinimumBandHz = 50;
constexpr double segmentationNormEpsilon = 1e-5;
constexpr float segmentationLeakySlope = 0.01f;

// The argument completes a sentence about "weights", so it starts with a plural verb, as in "lack
// classifier.weight". As this never returns, callers can use a pointer straight after refusing
// null.
[[noreturn]] void segmentationNetworkRefuse(const std::string& what) {
    throw AurenError::invalidInput("The speaker segmentation weights " + what + ".");
}

// Reads the weights of one role: tensors by their upstream names, their
// shapes checked against the sizes found so far.
class SegmentationWeightReader {
public:
    // Keeps a reference, so the weights must outlive the reader. The prefix carries its own
    // trailing dot, since names are appended to it directly.
    SegmentationWeightReader(const DiarizationWeights& weights, std::string prefix)
        : weights_(weights), prefix_(std::move(prefix)) {}

    bool has(const std::string& name) const { return weights_.tensor(prefix_ + name) != nullptr; }
    // The tensor of that name, or nullptr.
    const lm_ggml_tensor* tensor(const std::string& name) const { return weights_.tensor(prefix_ + name); }

    // The values of a matrix whose ggml extents are `extents`.
    std::vector<float> matrix(const std::string& name, std::initializer_list<std::int64_t> extents) const {
        const lm_ggml_tensor* tensor = weights_.tensor(prefix_ + name);
        if (tensor == nullptr) segmentationNetworkRefuse("lack " + name);
        int axis = 0;
        std::int64_t count = 1;
        // Compares the extents innermost first; the loop after this one requires the remaining
        // axes to be 1. Given {taps, width, outputs}, it checks ne[0] to ne[2] and then needs
        // ne[3] to be 1, so a tensor with more axes in use is refused even when its leading
        // extents fit.
        for (const auto extent : extents) {
            if (tensor->ne[axis++] != extent) segmentationNetworkRefuse("have a tensor of an unexpected shape: " + name);
            count *= extent;
        }
        for (; axis < LM_GGML_MAX_DIMS; ++axis) {
            if (tensor->ne[axis] != 1) segmentationNetworkRefuse("have a tensor of an unexpected shape: " + name);
        }
        if (tensor->type != LM_GGML_TYPE_F32 && tensor->type != LM_GGML_TYPE_F16) {
            segmentationNetworkRefuse("hold a tensor of an unexpected type: " + name);
        }
        return values(name, count);
    }

    // A negative count accepts whatever size is stored, for tensors that themselves set a size,
    // such as the filters' low edges. Otherwise the number of elements must match exactly; the
    // arrangement of axes is checked in matrix, not here.
    std::vector<float> values(const std::string& name, std::int64_t count) const {
        auto data = weights_.tensorData(prefix_ + name);
        if (!data) segmentationNetworkRefuse("lack " + name);
        if (count >= 0 && static_cast<std::int64_t>(data->values.size()) != count) {
            segmentationNetworkRefuse("have a tensor of an unexpected shape: " + name);
        }
        return std::move(data->values);
    }

private:
    const DiarizationWeights& weights_;
    std::string prefix_;
};

std::vector<double> segmentationWiden(const std::vector<float>& values) {
    return {values.begin(), values.end()};
}

// The sinc filters as rows of taps, with each filter's sum of taps.
void segmentationSincFilters(const SegmentationWeightReader& reader, SegmentationNetwork::Layers& layers) {
    const std::string bank = "sincnet.conv1d.0.filterbank.";
    SincFilters::Parameters parameters;
    // The number of low edges sets the filter count, so they are read first and the bandwidths
    // must then match them in number. The half window's length likewise fixes how many stored tap
    // times are expected below.
    parameters.lowHz = segmentationWiden(reader.values(bank + "low_hz_", -1));
    parameters.bandHz = segmentationWiden(reader.values(bank + "band_hz_", static_cast<std::int64_t>(parameters.lowHz.size())));
    parameters.halfWindow = segmentationWiden(reader.values(bank + "window_", -1));
    parameters.sampleRate = segmentationSampleRate;
    parameters.minimumLowHz = segmentationMinimumLowHz;
    parameters.minimumBandHz = segmentationMinimumBandHz;
    const SincFilters filters(parameters);
    if (reader.has(bank + "n_")) {
        // The stored tap times must be those of 16 kHz input (to their precision).
        const auto stored = reader.values(bank + "n_", static_cast<std::int64_t>(parameters.halfWindow.size()));
        for (std::size_t k = 0; k < stored.size(); ++k) {
            const double expected = filters.tapTimes()[k];
            // The tolerance is relative, 0.2 % of the expected time: around 0.01 a stored value
            // may be off by 0.00002. An expected time of zero would need an exact zero.
            if (std::fabs(stored[k] - expected) > 2e-3 * std::fabs(expected)) {
                segmentationNetworkRefuse("hold sinc filters for another sample rate");
            }
        }
    }
    layers.sincFilterCount = static_cast<std::int64_t>(filters.filterCount());
    layers.sincKernel = static_cast<std::int64_t>(filters.kernelSize());
    // The sums below are taken over this float copy, the same values the dense layer receives, so
    // the shift derived from them matches the taps that are really applied.
    const std::vector<float> taps(filters.taps().begin(), filters.taps().end());
    layers.sincSums.assign(static_cast<std::size_t>(layers.sincFilterCount), 0.0);
    for (std::int64_t filter = 0; filter < layers.sincFilterCount; ++filter) {
        for (std::int64_t tap = 0; tap < layers.sincKernel; ++tap) {
            layers.sincSums[static_cast<std::size_t>(filter)] += taps[static_cast<std::size_t>(filter * layers.sincKernel + tap)];
        }
    }
    // The kernel size is given twice: as the length of a weight row (taps × 1 channel) and as the
    // number of taps. There is no bias and no leaky ReLU here; the magnitude and the activation
    // belong to the block's end.
    layers.sincFilters = SegmentationDense(
        {"sinc", taps, {}, layers.sincKernel, layers.sincFilterCount, false, 0, layers.sincKernel, segmentationSincStride});
}

// Reads every layer's weights into `layers` and returns the frame geometry.
class SegmentationLoader {
public:
    // Call sincnet, recurrent and linear once each, in that order. They pass the frame width along
    // in `width`, and another order would check shapes against the wrong layer.
    SegmentationLoader(const SegmentationWeightReader& reader, SegmentationNetwork::Layers& layers)
        : reader_(reader), layers_(layers) {}

    // Just the steps that change the number of frames, in order: convolutions and pools as {size,
    // stride}. The recurrent and linear layers keep one output per frame and add nothing.
    std::vector<SegmentationFrames::Layer> geometry;
    // Values per frame leaving the last layer loaded so far, and so the input extent the next
    // weight matrix must have. After linear() it is the number of classes.
    std::int64_t width = 0;

    void sincnet() {
        auto& layers = layers_;
        layers.waveScale = reader_.values("sincnet.wav_norm1d.weight", 1)[0];
        layers.waveShift = reader_.values("sincnet.wav_norm1d.bias", 1)[0];
        segmentationSincFilters(reader_, layers);
        geometry = {{layers.sincKernel, segmentationSincStride}, {segmentationPoolSize, segmentationPoolSize}};
        width = layers.sincFilterCount;
        // Block 0 is loaded unconditionally, as its filters have no convolution weight to look
        // for. Later blocks go on until a number has no weight, so a gap in the numbering ends the
        // network there.
        for (std::size_t block = 0; block == 0 || reader_.has(convolution(block) + ".weight"); ++block) {
            layers.blocks.emplace_back();
            auto& at = layers.blocks[block];
            if (block > 0) {
                const auto name = convolution(block) + ".weight";
                // Not null, because the loop's condition has just found this name. Taps and
                // outputs are taken from the tensor itself; the channel extent is what matrix then
                // holds against the previous block's width.
                const auto* found = reader_.tensor(name);
                const auto taps = found->ne[0];
                const auto outputs = found->ne[2];
                // Upstream (outputs, channels, taps); the rows read taps × channels, channels innermost.
                const auto upstream = reader_.matrix(name, {taps, width, outputs});
                std::vector<float> rows(upstream.size());
                for (std::int64_t output = 0; output < outputs; ++output) {
                    for (std::int64_t channel = 0; channel < width; ++channel) {
                        for (std::int64_t tap = 0; tap < taps; ++tap) {
                            // Swaps the two inner axes so a row lies in memory like the frames it
                            // is multiplied with. With 5 taps and 60 channels, output 1, channel
                            // 2, tap 3 moves from (1 × 60 + 2) × 5 + 3 = 313 to (1 × 5 + 3) × 60 +
                            // 2 = 482.
                            rows[static_cast<std::size_t>((output * taps + tap) * width + channel)] =
                                upstream[static_cast<std::size_t>((output * width + channel) * taps + tap)];
                        }
                    }
                }
                const auto bias = reader_.values(convolution(block) + ".bias", outputs);
                at.convolution = SegmentationDense(
                    {"sincnet.conv." + std::to_string(block), rows, bias, taps * width, outputs, false, 0, taps});
                at.taps = taps;
                // Changed only once the rows are built, since they are indexed by the incoming
                // width, but before the norm below, whose scale and shift have one value per
                // output channel.
                width = outputs;
                geometry.push_back({taps, 1});
                geometry.push_back({segmentationPoolSize, segmentationPoolSize});
            }
            const auto norm = "sincnet.norm1d." + std::to_string(block);
            const auto scale = reader_.values(norm + ".weight", width);
            const auto shift = reader_.values(norm + ".bias", width);
            at.end = SegmentationBlockEnd({"sincnet." + std::to_string(block), scale, shift});
        }
    }

    void recurrent() {
        auto& layers = layers_;
        if (!reader_.has("lstm.weight_ih_l0")) segmentationNetworkRefuse("lack lstm.weight_ih_l0");
        // Layer 0 decides for the whole stack. If it has reverse weights, a later layer without
        // them is refused when its matrix is read.
        layers.directions = reader_.has("lstm.weight_ih_l0_reverse") ? 2 : 1;
        // The recurrent matrix is hidden × (4 · hidden), so its innermost extent gives the state
        // size. A missing tensor becomes 0 and is refused by the next line.
        layers.hidden = reader_.tensor("lstm.weight_hh_l0") ? reader_.tensor("lstm.weight_hh_l0")->ne[0] : 0;
        if (layers.hidden < 1) segmentationNetworkRefuse("lack lstm.weight_hh_l0");
        const auto hidden = layers.hidden;
        for (std::size_t layer = 0; reader_.has("lstm.weight_ih_l" + std::to_string(layer)); ++layer) {
            layers.recurrent.emplace_back();
            auto& at = layers.recurrent[layer];
            std::vector<float> input;
            std::vector<float> bias;
            std::array<std::vector<float>, 2> recurrent;
            for (int direction = 0; direction < layers.directions; ++direction) {
                const auto suffix = std::to_string(layer) + (direction == 0 ? "" : "_reverse");
                // Layer 0 takes SincNet's channels, later layers the directions × hidden outputs
                // of the one before. The 4 · hidden rows are the four gates of each state value.
                const auto weights = reader_.matrix("lstm.weight_ih_l" + suffix, {width, 4 * hidden});
                // The rows are the outer axis, so appending the reverse direction's values simply
                // adds its rows below the forward ones. With hidden 128 and two directions the
                // joined matrix has 2 × 4 × 128 = 1024 rows.
                input.insert(input.end(), weights.begin(), weights.end());
                recurrent[static_cast<std::size_t>(direction)] =
                    reader_.matrix("lstm.weight_hh_l" + suffix, {hidden, 4 * hidden});
                auto sum = reader_.values("lstm.bias_ih_l" + suffix, 4 * hidden);
                const auto other = reader_.values("lstm.bias_hh_l" + suffix, 4 * hidden);
                // Both biases are added to the same gate sums at each step, so one combined vector
                // gives the same result and the recurrence needs none of its own. Both reads
                // demand 4 · hidden values, which keeps the indices in range.
                for (std::size_t index = 0; index < sum.size(); ++index) sum[index] += other[index];
                bias.insert(bias.end(), sum.begin(), sum.end());
            }
            at.input = SegmentationDense({"lstm." + std::to_string(layer) + ".input", input, bias, width,
                                          layers.directions * 4 * hidden});
            // With a single direction, recurrent[1] is passed on empty.
            at.recurrence = SegmentationRecurrence(
                {"lstm." + std::to_string(layer), {recurrent[0], recurrent[1]}, layers.directions, hidden});
            width = layers.directions * hidden;
        }
    }

    void linear() {
        auto& layers = layers_;
        // There may be no linear layers at all; the classifier then reads the recurrent output
        // directly, as `width` is still that layer's.
        for (std::size_t index = 0; reader_.has("linear." + std::to_string(index) + ".weight"); ++index) {
            const auto name = "linear." + std::to_string(index);
            const auto outputs = reader_.tensor(name + ".weight")->ne[1];
            const auto weights = reader_.matrix(name + ".weight", {width, outputs});
            const auto bias = reader_.values(name + ".bias", outputs);
            layers.linear.emplace_back(SegmentationDense::Layer{name, weights, bias, width, outputs, true,
                                                                segmentationLeakySlope});
            width = outputs;
        }
        if (!reader_.has("classifier.weight")) segmentationNetworkRefuse("lack classifier.weight");
        const auto classes = reader_.tensor("classifier.weight")->ne[1];
        const auto weights = reader_.matrix("classifier.weight", {width, classes});
        const auto bias = reader_.values("classifier.bias", classes);
        layers.classifier = SegmentationDense({"classifier", weights, bias, width, classes});
        width = classes;
    }

private:
    static std::string convolution(std::size_t block) { return "sincnet.conv1d." + std::to_string(block); }

    const SegmentationWeightReader& reader_;
    SegmentationNetwork::Layers& layers_;
};

}  // namespace

std::unique_ptr<SegmentationNetwork> SegmentationNetwork::load(std::shared_ptr<const DiarizationWeights> weights,
                                                               const std::string& role) {
    return load(std::move(weights), role, Options{});
}

std::unique_ptr<SegmentationNetwork> SegmentationNetwork::load(std::shared_ptr<const DiarizationWeights> weights,
                                                               const std::string& role, Options options) {
    if (!weights) throw AurenError::invalidInput("The speaker segmentation has no weights.");
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<SegmentationNetwork> network(new SegmentationNetwork());
    network->options_ = options;
    network->layers_ = std::make_unique<Layers>();
    // The reader and loader borrow the weights during this call, kept alive by the shared pointer;
    // the network itself has no member that holds them.
    const SegmentationWeightReader reader(*weights, role + ".");
    SegmentationLoader loader(reader, *network->layers_);
    loader.sincnet();
    loader.recurrent();
    loader.linear();
    // Valid only after linear(), which leaves the classifier's outputs in `width`.
    network->classes_ = loader.width;
    network->frames_ = std::make_unique<SegmentationFrames>(loader.geometry, segmentationSampleRate);
    return network;
}

// Defined here because destroying the unique_ptr to Layers needs the complete type, which the
// header only declares.
SegmentationNetwork::~SegmentationNetwork() = default;

namespace {

// What the first block's end reads besides its source: per window, its
// first row of sinc filter outputs and the affine map its waveform norm
// makes of them (the filters being linear, the normalised window's outputs
// are scale · outputs + shift[filter]).
struct SegmentationPass {
    std::vector<std::int64_t> firstRows;
    std::vector<float> scales;
    // One value per window and filter, window after window: filter f of window w is at w × filters
    // + f.
    std::vector<float> shifts;
};

}  // namespace

std::vector<SegmentationNetwork::Frames> SegmentationNetwork::run(const std::vector<std::span<const float>>& windows,
                                                                  int threads, Block upTo) const {
    if (windows.empty()) return {};
    const auto length = static_cast<std::int64_t>(windows.front().size());
    // The minimum length guarantees at least one output frame, which the frame arithmetic in
    // runStored relies on.
    for (const auto& window : windows) {
        if (static_cast<std::int64_t>(window.size()) != length || length < frames_->receptiveField()) {
            throw AurenError::invalidInput("The speaker segmentation was given windows of unequal or too short length.");
        }
    }
    // Each window at a whole number of strides, one after the other.
    const auto stored = (length + segmentationSincStride - 1) / segmentationSincStride * segmentationSincStride;
    // Rounding up keeps each start divisible by the stride, which runStored needs to turn it into
    // a row number: 16005 samples take (16005 + 9) / 10 × 10 = 16010. The zeros in between do not
    // affect a window's mean or variance, which cover its own length only.
    std::vector<float> samples(static_cast<std::size_t>(stored) * windows.size(), 0.0f);
    std::vector<std::int64_t> starts;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        starts.push_back(static_cast<std::int64_t>(index) * stored);
        std::copy(windows[index].begin(), windows[index].end(), samples.begin() + starts.back());
    }
    return runStored(samples, starts, length, threads, upTo);
}

std::vector<SegmentationNetwork::Frames> SegmentationNetwork::run(std::span<const float> track,
                                                                  const std::vector<std::int64_t>& starts,
                                                                  std::int64_t length, int threads, Block upTo) const {
    if (starts.empty()) return {};
    if (length < frames_->receptiveField() ||
        std::any_of(starts.begin(), starts.end(), [](std::int64_t start) { return start < 0; })) {
        throw AurenError::invalidInput("The speaker segmentation was given windows of unequal or too short length.");
    }
    const auto [lowest, highest] = std::minmax_element(starts.begin(), starts.end());
    // Measured from the lowest start rather than from the track's beginning, so starts 7, 17 and
    // 37 still share rows; they become 0, 10 and 30 below.
    const bool onStrides = std::all_of(starts.begin(), starts.end(), [&](std::int64_t start) {
        return (start - *lowest) % segmentationSincStride == 0;
    });
    if (!onStrides) {
        // No shared rows: each window on its own.
        std::vector<std::vector<float>> copies;
        for (const auto start : starts) {
            auto& copy = copies.emplace_back(static_cast<std::size_t>(length), 0.0f);
            // What the track cannot supply stays zero: for 1000 samples, start 900 and length 300,
            // 100 are copied and 200 remain silent.
            const auto available = std::clamp<std::int64_t>(static_cast<std::int64_t>(track.size()) - start, 0, length);
            std::copy_n(track.begin() + start, available, copy.begin());
        }
        // The spans point into `copies`, which lives until this call has returned. That overload
        // places the copies at stride multiples itself.
        return run(std::vector<std::span<const float>>(copies.begin(), copies.end()), threads, upTo);
    }
    // Spans from the first window's start to the last one's end, so overlaps are stored and
    // filtered once: starts 1000 and 1500 with length 16000 need 16500 samples instead of 32000.
    std::vector<float> samples(static_cast<std::size_t>(*highest - *lowest + length), 0.0f);
    const auto available = std::clamp<std::int64_t>(static_cast<std::int64_t>(track.size()) - *lowest, 0,
                                                    static_cast<std::int64_t>(samples.size()));
    std::copy_n(track.begin() + *lowest, available, samples.begin());
    std::vector<std::int64_t> shifted;
    for (const auto start : starts) shifted.push_back(start - *lowest);
    return runStored(samples, shifted, length, threads, upTo);
}

// Expects what both overloads of run arrange and does not check it again: starts divisible by the
// stride, windows lying inside `samples`, and a length of at least the receptive field.
std::vector<SegmentationNetwork::Frames> SegmentationNetwork::runStored(const std::vector<float>& samples,
                                                                        const std::vector<std::int64_t>& starts,
                                                                        std::int64_t length, int threads,
                                                                        Block upTo) const {
    const auto count = static_cast<std::int64_t>(starts.size());
    const auto& layers = *layers_;
    const auto filters = layers.sincFilterCount;
    SegmentationPass pass;
    std::int64_t rows = 0;
    // Sinc rows that fit wholly inside one window: 16000 samples and a kernel of 251 give 15749 /
    // 10 + 1 = 1575.
    const auto sincFrames = (length - layers.sincKernel) / segmentationSincStride + 1;
    for (const auto start : starts) {
        // The window's waveform norm: mean and biased variance over its samples.
        const float* window = samples.data() + start;
        double sum = 0;
        for (std::int64_t index = 0; index < length; ++index) sum += window[index];
        const double mean = sum / static_cast<double>(length);
        double squares = 0;
        for (std::int64_t index = 0; index < length; ++index) {
            const double deviation = window[index] - mean;
            squares += deviation * deviation;
        }
        // The normalised sample is scale · x + (waveShift - scale · mean). The scale passes
        // through a linear filter unchanged, while the constant part comes out multiplied by the
        // filter's sum of taps. Overlapping windows with different means can therefore share the
        // same raw filter outputs.
        const double scale = layers.waveScale / std::sqrt(squares / static_cast<double>(length) + segmentationNormEpsilon);
        pass.scales.push_back(static_cast<float>(scale));
        for (std::int64_t filter = 0; filter < filters; ++filter) {
            pass.shifts.push_back(static_cast<float>((layers.waveShift - scale * mean) *
                                                     layers.sincSums[static_cast<std::size_t>(filter)]));
        }
        pass.firstRows.push_back(start / segmentationSincStride);
        // Rows are computed from 0 up to the furthest one a window reads: a window at 500 begins
        // at row 50 and, with 1575 rows, ends at 1625.
        rows = std::max(rows, start / segmentationSincStride + sincFrames);
    }

    // ggml's forms of the sinc block's end and of the recurrences make nodes
    // for every window and every step of them.
    std::size_t nodes = EngineGraph::Options{}.nodes;
    // The graph's node limit is set when it is created, so these forms have to be budgeted
    // beforehand. The recurrences' share grows with the frames per window, and stopping after the
    // first recurrent layer counts just that layer.
    if (options_.sincBlockEnd == SegmentationBlockEnd::Form::ggml) nodes += 16 * static_cast<std::size_t>(count);
    if (options_.recurrence == SegmentationRecurrence::Form::ggml && upTo != Block::sincnet) {
        const auto recurrentLayers = upTo == Block::firstRecurrentLayer ? std::size_t{1} : layers.recurrent.size();
        nodes += recurrentLayers * SegmentationRecurrence::ggmlNodes(layers.directions, frames_->count(length));
    }
    EngineGraph graph({.nodes = nodes,
                       .failures = {.noMemory = "The speaker segmentation has no memory left.",
                                    .notComputed = "The speaker segmentation could not be computed."}});
    lm_ggml_context* context = graph.context();
    // The waveform as frames of one channel, so the sinc filters are a
    // product over its rows of taps a stride apart.
    lm_ggml_tensor* input = graph.input(samples, {1, static_cast<std::int64_t>(samples.size()), 1});
    lm_ggml_set_name(input, "waveform");
    // A deque leaves earlier elements where they are as it grows, where a vector could move them.
    // References handed to apply thus stay valid, and this scope keeps the claims alive through
    // graph.compute; the two other deques below work the same way.
    std::deque<SegmentationDense::Claims> denseClaims;
    const auto dense = [&](const SegmentationDense& layer, lm_ggml_tensor* from) {
        return layer.apply(context, from, options_.dense, denseClaims.emplace_back());
    };
    // The samples the rows read: (rows - 1) strides and one kernel.
    lm_ggml_tensor* x = lm_ggml_view_3d(context, input, 1, (rows - 1) * segmentationSincStride + layers.sincKernel, 1,
                                        input->nb[1], input->nb[2], 0);
    // Filters the whole stretch without regard to window borders; rows that straddle two windows
    // are computed but not read. For 1625 rows and a kernel of 251 the view holds 1624 × 10 + 251
    // = 16491 samples.
    x = dense(layers.sincFilters, lm_ggml_set_name(x, "sinc.samples"));
    // The frames per window are followed by hand alongside the graph, and the split of the output
    // at the end depends on them. Here 1575 sinc rows pool to 1572 / 3 + 1 = 525.
    std::int64_t frames = (sincFrames - segmentationPoolSize) / segmentationPoolSize + 1;
    std::deque<SegmentationBlockEnd::Claims> endClaims;
    SegmentationBlockEnd::SincWindows sincWindows{pass.firstRows, pass.scales, pass.shifts, nullptr, frames};
    if (options_.sincBlockEnd == SegmentationBlockEnd::Form::ggml) {
        // Only ggml's form reads the shifts as a tensor; otherwise the pointer stays null. The
        // extents follow the order in which the shifts were pushed, filters innermost.
        sincWindows.shiftTensor = lm_ggml_set_name(graph.input(pass.shifts, {filters, 1, count}), "sincnet.0.shifts");
    }
    // This step picks out each window's rows, so from here on the windows are separate along the
    // outermost axis.
    x = layers.blocks[0].end.applySinc(context, x, sincWindows, options_.sincBlockEnd, endClaims.emplace_back());
    for (std::size_t block = 1; block < layers.blocks.size(); ++block) {
        const auto& at = layers.blocks[block];
        // The convolution is unpadded with stride 1, so it loses taps - 1 frames before the pool:
        // 525 frames and 5 taps give 521, which pool to 518 / 3 + 1 = 173.
        frames = frames - at.taps + 1;
        x = dense(at.convolution, x);
        frames = (frames - segmentationPoolSize) / segmentationPoolSize + 1;
        x = at.end.apply(context, x, options_.blockEnd, endClaims.emplace_back());
    }
    std::deque<SegmentationRecurrence::Claims> recurrenceClaims;
    // Layers past the requested block are never added to the graph, so they cost no computation.
    if (upTo != Block::sincnet) {
        for (std::size_t layer = 0; layer < layers.recurrent.size(); ++layer) {
            x = dense(layers.recurrent[layer].input, x);
            x = layers.recurrent[layer].recurrence.apply(context, x, options_.recurrence, recurrenceClaims.emplace_back());
            if (upTo == Block::firstRecurrentLayer) break;
        }
    }
    if (upTo == Block::classifier) {
        for (std::size_t index = 0; index < layers.linear.size(); ++index) {
            x = dense(layers.linear[index], x);
        }
        x = dense(layers.classifier, x);
    }
    lm_ggml_tensor* output = x;
    graph.compute({output}, threads);
    const auto values = EngineGraph::read(output);
    const auto outputWidth = output->ne[0];
    std::vector<Frames> result(static_cast<std::size_t>(count));
    for (std::int64_t window = 0; window < count; ++window) {
        auto& each = result[static_cast<std::size_t>(window)];
        each.frames = frames;
        each.width = outputWidth;
        // Windows lie one after the other in the output: with 56 frames of 7 values, window 2
        // begins at 2 × 56 × 7 = 784.
        const auto* first = values.data() + window * frames * outputWidth;
        each.values.assign(first, first + frames * outputWidth);
        if (upTo != Block::classifier) continue;
        // Log-softmax over each frame's classes, in double precision.
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            float* row = each.values.data() + frame * outputWidth;
            // Taking the largest value out first keeps the exponents at or below 0 and the sum at
            // least 1, so large scores cannot overflow. Two scores of 1000 give a sum of 2 and a
            // logSum of about 1000.693, hence about -0.693 each.
            const double top = *std::max_element(row, row + outputWidth);
            double sum = 0;
            for (std::int64_t k = 0; k < outputWidth; ++k) sum += std::exp(static_cast<double>(row[k]) - top);
            const double logSum = top + std::log(sum);
            // Overwrites the scores in place, which is why it waits until the sum over the whole
            // row is known.
            for (std::int64_t k = 0; k < outputWidth; ++k) row[k] = static_cast<float>(row[k] - logSum);
        }
    }
    return result;
}

}  // namespace auren
