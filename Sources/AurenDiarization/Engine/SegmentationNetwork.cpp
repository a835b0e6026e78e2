#include "AurenDiarization/Engine/SegmentationNetwork.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/SegmentationGraph.hpp"
#include "AurenDiarization/Engine/SincFilters.hpp"

#if AUREN_LLAMA_CPP
#include <ggml-cpu.h>
#include <ggml.h>
#endif

namespace auren {

struct SegmentationNetwork::Layers {
    // A SincNet block: the convolution (none for the sinc filters, which are
    // `sincFilters`), its bias, the instance norm's scale and shift.
    struct Block {
        lm_ggml_tensor* weight = nullptr;
        lm_ggml_tensor* bias = nullptr;
        lm_ggml_tensor* scale = nullptr;
        lm_ggml_tensor* shift = nullptr;
    };
    // One LSTM layer, per direction: input weights, both biases summed,
    // recurrent weights (F32, transposed).
    struct Recurrent {
        std::array<lm_ggml_tensor*, 2> input{};
        std::array<lm_ggml_tensor*, 2> bias{};
        std::array<lm_ggml_tensor*, 2> hidden{};
    };
    struct Linear {
        lm_ggml_tensor* weight = nullptr;
        lm_ggml_tensor* bias = nullptr;
    };

    lm_ggml_tensor* waveScale = nullptr;
    lm_ggml_tensor* waveShift = nullptr;
    lm_ggml_tensor* sincFilters = nullptr;
    std::int64_t sincFilterCount = 0;
    std::int64_t sincKernel = 0;
    std::vector<Block> blocks;
    std::vector<Recurrent> recurrent;
    int directions = 1;
    std::int64_t hidden = 0;
    std::vector<Linear> linear;
    Linear classifier;
};

#if AUREN_LLAMA_CPP

namespace {

// The layer kinds' constants: the sinc convolution's stride, each block's
// max-pool, the input's sample rate, the sinc filters' floors, the norms'
// epsilon and the leaky ReLU's slope.
constexpr std::int64_t segmentationSincStride = 10;
constexpr std::int64_t segmentationPoolSize = 3;
constexpr double segmentationSampleRate = 16000;
constexpr double segmentationMinimumLowHz = 50;
constexpr double segmentationMinimumBandHz = 50;
constexpr float segmentationNormEpsilon = 1e-5f;
constexpr float segmentationLeakySlope = 0.01f;

[[noreturn]] void segmentationNetworkRefuse(const std::string& what) {
    throw AurenError::invalidInput("The speaker segmentation weights " + what + ".");
}

// A vector of F32 values that the network keeps in its own context, and
// what takes the tensor made of it.
struct SegmentationOwnTensor {
    std::vector<float> values;
    std::array<std::int64_t, 3> extents{};
    std::function<void(lm_ggml_tensor*)> assign;
};

// Reads the weights of one role: tensors by their upstream names, their
// shapes checked against the sizes found so far.
class SegmentationWeightReader {
public:
    SegmentationWeightReader(const DiarizationWeights& weights, std::string prefix)
        : weights_(weights), prefix_(std::move(prefix)) {}

    bool has(const std::string& name) const { return weights_.tensor(prefix_ + name) != nullptr; }
    // The tensor of that name, or nullptr.
    const lm_ggml_tensor* tensor(const std::string& name) const { return weights_.tensor(prefix_ + name); }

    lm_ggml_tensor* matrix(const std::string& name, std::initializer_list<std::int64_t> extents) const {
        lm_ggml_tensor* tensor = weights_.tensor(prefix_ + name);
        if (tensor == nullptr) segmentationNetworkRefuse("lack " + name);
        int axis = 0;
        for (const auto extent : extents) {
            if (tensor->ne[axis++] != extent) segmentationNetworkRefuse("have a tensor of an unexpected shape: " + name);
        }
        for (; axis < LM_GGML_MAX_DIMS; ++axis) {
            if (tensor->ne[axis] != 1) segmentationNetworkRefuse("have a tensor of an unexpected shape: " + name);
        }
        if (tensor->type != LM_GGML_TYPE_F32 && tensor->type != LM_GGML_TYPE_F16) {
            segmentationNetworkRefuse("hold a tensor of an unexpected type: " + name);
        }
        return tensor;
    }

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

// The sinc filters as one F32 kernel of ggml extents [taps, 1, filters].
SegmentationOwnTensor segmentationSincKernel(const SegmentationWeightReader& reader, std::int64_t& filterCount,
                                             std::int64_t& kernel) {
    const std::string bank = "sincnet.conv1d.0.filterbank.";
    SincFilters::Parameters parameters;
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
            if (std::fabs(stored[k] - expected) > 2e-3 * std::fabs(expected)) {
                segmentationNetworkRefuse("hold sinc filters for another sample rate");
            }
        }
    }
    filterCount = static_cast<std::int64_t>(filters.filterCount());
    kernel = static_cast<std::int64_t>(filters.kernelSize());
    SegmentationOwnTensor own;
    own.values.assign(filters.taps().begin(), filters.taps().end());
    own.extents = {kernel, 1, filterCount};
    return own;
}

// gates += weights · state, with the weights transposed: `hidden` rows of
// `width` (4 hidden) values, row k multiplied by state[k]; the inner loop
// runs over independent sums, so the compiler turns it into vector code.
void segmentationAddProduct(float* __restrict gates, const float* __restrict transposed,
                            const float* __restrict state, std::int64_t hidden, std::int64_t width) {
    for (std::int64_t k = 0; k < hidden; ++k) {
        const float value = state[k];
        const float* row = transposed + k * width;
        for (std::int64_t r = 0; r < width; ++r) gates[r] += row[r] * value;
    }
}

// The recurrence of the LSTM layers over every frame, one task per window
// and direction. Sources: each direction's input projections (biases added,
// [4 hidden, windows, frames]), then each direction's recurrent weights
// transposed ([4 hidden, hidden], F32). Gates in the order input, forget,
// cell, output.
void segmentationRecurrence(lm_ggml_tensor* out, int ith, int nth, void*) {
    int sources = 0;
    while (sources < LM_GGML_MAX_SRC && out->src[sources] != nullptr) ++sources;
    const int directions = sources / 2;
    const std::int64_t hidden = out->ne[0] / directions;
    const std::int64_t windows = out->ne[1];
    const std::int64_t frames = out->ne[2];
    const auto size = static_cast<std::size_t>(hidden);
    std::vector<float> state(size);
    std::vector<float> cell(size);
    std::vector<float> gates(4 * size);
    for (std::int64_t task = ith; task < directions * windows; task += nth) {
        const int direction = static_cast<int>(task % directions);
        const std::int64_t window = task / directions;
        const lm_ggml_tensor* projected = out->src[direction];
        const auto* weights = static_cast<const float*>(out->src[directions + direction]->data);
        std::fill(state.begin(), state.end(), 0.0f);
        std::fill(cell.begin(), cell.end(), 0.0f);
        for (std::int64_t step = 0; step < frames; ++step) {
            const std::int64_t frame = direction == 0 ? step : frames - 1 - step;
            const auto* input = reinterpret_cast<const float*>(static_cast<const char*>(projected->data) +
                                                               window * projected->nb[1] + frame * projected->nb[2]);
            std::copy(input, input + 4 * hidden, gates.begin());
            segmentationAddProduct(gates.data(), weights, state.data(), hidden, 4 * hidden);
            auto* output = reinterpret_cast<float*>(static_cast<char*>(out->data) + window * out->nb[1] +
                                                    frame * out->nb[2]) +
                           direction * hidden;
            for (std::size_t unit = 0; unit < size; ++unit) {
                const float inputGate = 1.0f / (1.0f + std::exp(-gates[unit]));
                const float forgetGate = 1.0f / (1.0f + std::exp(-gates[size + unit]));
                const float candidate = std::tanh(gates[2 * size + unit]);
                const float outputGate = 1.0f / (1.0f + std::exp(-gates[3 * size + unit]));
                cell[unit] = forgetGate * cell[unit] + inputGate * candidate;
                state[unit] = outputGate * std::tanh(cell[unit]);
                output[unit] = state[unit];
            }
        }
    }
}

}  // namespace

namespace {

// Reads every layer's weights into `layers` (matrices where the weights
// keep them, vectors into `own`) and returns the frame geometry.
class SegmentationLoader {
public:
    SegmentationLoader(const SegmentationWeightReader& reader, SegmentationNetwork::Layers& layers)
        : reader_(reader), layers_(layers) {}

    std::vector<SegmentationOwnTensor> own;
    std::vector<SegmentationFrames::Layer> geometry;
    std::int64_t width = 0;

    void sincnet() {
        auto& layers = layers_;
        keep(reader_.values("sincnet.wav_norm1d.weight", 1), {1, 1, 1}, [&layers](auto* t) { layers.waveScale = t; });
        keep(reader_.values("sincnet.wav_norm1d.bias", 1), {1, 1, 1}, [&layers](auto* t) { layers.waveShift = t; });
        own.push_back(segmentationSincKernel(reader_, layers.sincFilterCount, layers.sincKernel));
        own.back().assign = [&layers](auto* t) { layers.sincFilters = t; };
        geometry = {{layers.sincKernel, segmentationSincStride}, {segmentationPoolSize, segmentationPoolSize}};
        width = layers.sincFilterCount;
        for (std::size_t block = 0; block == 0 || reader_.has(convolution(block) + ".weight"); ++block) {
            layers.blocks.emplace_back();
            if (block > 0) {
                const auto name = convolution(block) + ".weight";
                const auto* found = reader_.tensor(name);
                layers.blocks[block].weight = reader_.matrix(name, {found->ne[0], width, found->ne[2]});
                width = found->ne[2];
                keep(reader_.values(convolution(block) + ".bias", width), {1, 1, width},
                     [&layers, block](auto* t) { layers.blocks[block].bias = t; });
                geometry.push_back({found->ne[0], 1});
                geometry.push_back({segmentationPoolSize, segmentationPoolSize});
            }
            const auto norm = "sincnet.norm1d." + std::to_string(block);
            keep(reader_.values(norm + ".weight", width), {1, 1, width},
                 [&layers, block](auto* t) { layers.blocks[block].scale = t; });
            keep(reader_.values(norm + ".bias", width), {1, 1, width},
                 [&layers, block](auto* t) { layers.blocks[block].shift = t; });
        }
    }

    void recurrent() {
        auto& layers = layers_;
        if (!reader_.has("lstm.weight_ih_l0")) segmentationNetworkRefuse("lack lstm.weight_ih_l0");
        layers.directions = reader_.has("lstm.weight_ih_l0_reverse") ? 2 : 1;
        layers.hidden = reader_.tensor("lstm.weight_hh_l0") ? reader_.tensor("lstm.weight_hh_l0")->ne[0] : 0;
        if (layers.hidden < 1) segmentationNetworkRefuse("lack lstm.weight_hh_l0");
        const auto hidden = layers.hidden;
        for (std::size_t layer = 0; reader_.has("lstm.weight_ih_l" + std::to_string(layer)); ++layer) {
            layers.recurrent.emplace_back();
            for (int direction = 0; direction < layers.directions; ++direction) {
                const auto suffix = std::to_string(layer) + (direction == 0 ? "" : "_reverse");
                auto& at = layers.recurrent[layer];
                at.input[direction] = reader_.matrix("lstm.weight_ih_l" + suffix, {width, 4 * hidden});
                // The recurrent weights stay F32, transposed for the recurrence.
                reader_.matrix("lstm.weight_hh_l" + suffix, {hidden, 4 * hidden});
                const auto recurrent = reader_.values("lstm.weight_hh_l" + suffix, 4 * hidden * hidden);
                std::vector<float> transposed(recurrent.size());
                for (std::int64_t row = 0; row < 4 * hidden; ++row) {
                    for (std::int64_t k = 0; k < hidden; ++k) {
                        transposed[static_cast<std::size_t>(k * 4 * hidden + row)] =
                            recurrent[static_cast<std::size_t>(row * hidden + k)];
                    }
                }
                keep(std::move(transposed), {4 * hidden, hidden, 1},
                     [&layers, layer, direction](auto* t) { layers.recurrent[layer].hidden[direction] = t; });
                auto bias = reader_.values("lstm.bias_ih_l" + suffix, 4 * hidden);
                const auto other = reader_.values("lstm.bias_hh_l" + suffix, 4 * hidden);
                for (std::size_t index = 0; index < bias.size(); ++index) bias[index] += other[index];
                keep(std::move(bias), {4 * hidden, 1, 1},
                     [&layers, layer, direction](auto* t) { layers.recurrent[layer].bias[direction] = t; });
            }
            width = layers.directions * hidden;
        }
    }

    void linear() {
        auto& layers = layers_;
        for (std::size_t index = 0; reader_.has("linear." + std::to_string(index) + ".weight"); ++index) {
            const auto name = "linear." + std::to_string(index);
            layers.linear.emplace_back();
            layers.linear[index].weight = reader_.matrix(name + ".weight", {width, reader_.tensor(name + ".weight")->ne[1]});
            width = layers.linear[index].weight->ne[1];
            keep(reader_.values(name + ".bias", width), {width, 1, 1},
                 [&layers, index](auto* t) { layers.linear[index].bias = t; });
        }
        if (!reader_.has("classifier.weight")) segmentationNetworkRefuse("lack classifier.weight");
        layers.classifier.weight = reader_.matrix("classifier.weight", {width, reader_.tensor("classifier.weight")->ne[1]});
        width = layers.classifier.weight->ne[1];
        keep(reader_.values("classifier.bias", width), {width, 1, 1}, [&layers](auto* t) { layers.classifier.bias = t; });
    }

private:
    static std::string convolution(std::size_t block) { return "sincnet.conv1d." + std::to_string(block); }

    void keep(std::vector<float> values, std::array<std::int64_t, 3> extents,
              std::function<void(lm_ggml_tensor*)> assign) {
        own.push_back({std::move(values), extents, std::move(assign)});
    }

    const SegmentationWeightReader& reader_;
    SegmentationNetwork::Layers& layers_;
};

}  // namespace

std::unique_ptr<SegmentationNetwork> SegmentationNetwork::load(std::shared_ptr<const DiarizationWeights> weights,
                                                               const std::string& role) {
    if (!weights) throw AurenError::invalidInput("The speaker segmentation has no weights.");
    std::unique_ptr<SegmentationNetwork> network(new SegmentationNetwork());
    network->weights_ = weights;
    network->layers_ = std::make_unique<Layers>();
    const SegmentationWeightReader reader(*weights, role + ".");
    SegmentationLoader loader(reader, *network->layers_);
    loader.sincnet();
    loader.recurrent();
    loader.linear();
    network->classes_ = loader.width;
    network->frames_ = std::make_unique<SegmentationFrames>(loader.geometry, segmentationSampleRate);

    std::size_t bytes = 0;
    for (const auto& each : loader.own) {
        bytes += each.values.size() * sizeof(float) + lm_ggml_tensor_overhead() + LM_GGML_MEM_ALIGN;
    }
    network->own_ = lm_ggml_init(lm_ggml_init_params{bytes, nullptr, false});
    if (network->own_ == nullptr) throw AurenError::unavailable("The speaker segmentation has no memory left.");
    for (const auto& each : loader.own) {
        lm_ggml_tensor* tensor =
            lm_ggml_new_tensor_3d(network->own_, LM_GGML_TYPE_F32, each.extents[0], each.extents[1], each.extents[2]);
        std::memcpy(tensor->data, each.values.data(), each.values.size() * sizeof(float));
        each.assign(tensor);
    }
    return network;
}

SegmentationNetwork::~SegmentationNetwork() {
    if (own_ != nullptr) lm_ggml_free(own_);
}

namespace {

// A SincNet block's end: max-pool, instance norm with its scale and shift,
// leaky ReLU; `x` has extents [frames, windows, channels].
lm_ggml_tensor* segmentationBlockEnd(lm_ggml_context* context, lm_ggml_tensor* x,
                                     const SegmentationNetwork::Layers::Block& block) {
    x = lm_ggml_pool_1d(context, x, LM_GGML_OP_POOL_MAX, segmentationPoolSize, segmentationPoolSize, 0);
    x = lm_ggml_norm(context, x, segmentationNormEpsilon);
    x = lm_ggml_add(context, lm_ggml_mul(context, x, block.scale), block.shift);
    return lm_ggml_leaky_relu(context, x, segmentationLeakySlope, false);
}

// A convolution of `x` (extents [frames, channels, windows]) by `kernel`
// ([taps, channels, outputs]) at `stride`, unpadded: [frames', windows, outputs].
lm_ggml_tensor* segmentationConvolution(lm_ggml_context* context, lm_ggml_tensor* kernel, lm_ggml_tensor* x,
                                        std::int64_t stride) {
    lm_ggml_tensor* columns = lm_ggml_im2col(context, kernel, x, static_cast<int>(stride), 0, 0, 0, 1, 0, false,
                                             kernel->type);
    const auto frames = columns->ne[1];
    const auto windows = columns->ne[2];
    lm_ggml_tensor* product =
        lm_ggml_mul_mat(context, lm_ggml_reshape_2d(context, columns, columns->ne[0], frames * windows),
                        lm_ggml_reshape_2d(context, kernel, kernel->ne[0] * kernel->ne[1], kernel->ne[2]));
    return lm_ggml_reshape_3d(context, product, frames, windows, kernel->ne[2]);
}

// The normalised waveform and the sinc filters over it. `input` holds each
// window at a multiple of `stored` samples (a multiple of the stride, the
// window's `length` samples and then zeros) and one window of zeros more.
// The frames' taps are read in place as the overlapping rows of one view
// over all windows (a row every stride), so the filters are one product
// whose few rows that straddle two windows are dropped; ggml would copy the
// taps out first on one thread only, the input having one channel.
// Result [frames, windows, filters].
lm_ggml_tensor* segmentationSincConvolution(lm_ggml_context* context, const SegmentationNetwork::Layers& layers,
                                            lm_ggml_tensor* input, std::int64_t length) {
    const auto stored = input->ne[0];
    const auto windows = input->ne[1] - 1;
    lm_ggml_tensor* x = input;
    if (length != stored) x = lm_ggml_view_2d(context, input, length, input->ne[1], input->nb[1], 0);
    x = lm_ggml_norm(context, x, segmentationNormEpsilon);
    x = lm_ggml_add(context, lm_ggml_mul(context, x, layers.waveScale), layers.waveShift);
    if (length != stored) x = lm_ggml_pad(context, x, static_cast<int>(stored - length), 0, 0, 0);
    const auto taps = layers.sincKernel;
    const auto rowsPerWindow = stored / segmentationSincStride;
    // ggml's views refuse rows that overlap: a view of the whole input, its
    // extents and strides set by hand (every row stays inside it).
    lm_ggml_tensor* rows = lm_ggml_view_1d(context, x, lm_ggml_nelements(x), 0);
    rows->ne[0] = taps;
    rows->ne[1] = windows * rowsPerWindow;
    rows->nb[1] = static_cast<std::size_t>(segmentationSincStride) * sizeof(float);
    rows->nb[2] = rows->nb[1] * static_cast<std::size_t>(rows->ne[1]);
    rows->nb[3] = rows->nb[2];
    lm_ggml_tensor* product = lm_ggml_mul_mat(
        context, rows, lm_ggml_reshape_2d(context, layers.sincFilters, taps, layers.sincFilterCount));
    const auto frames = (length - taps) / segmentationSincStride + 1;
    lm_ggml_tensor* kept = lm_ggml_view_3d(context, product, frames, windows, layers.sincFilterCount,
                                           static_cast<std::size_t>(rowsPerWindow) * sizeof(float), product->nb[1], 0);
    return lm_ggml_cont(context, kept);
}

// One LSTM layer over `x` (extents [width, windows, frames]): [directions · hidden, windows, frames].
lm_ggml_tensor* segmentationRecurrentLayer(lm_ggml_context* context, lm_ggml_tensor* x,
                                           const SegmentationNetwork::Layers::Recurrent& layer, int directions,
                                           std::int64_t hidden) {
    lm_ggml_tensor* rows = lm_ggml_reshape_2d(context, x, x->ne[0], x->ne[1] * x->ne[2]);
    std::array<lm_ggml_tensor*, 4> sources{};
    for (int direction = 0; direction < directions; ++direction) {
        lm_ggml_tensor* projected =
            lm_ggml_add(context, lm_ggml_mul_mat(context, layer.input[direction], rows), layer.bias[direction]);
        sources[direction] = lm_ggml_reshape_3d(context, projected, 4 * hidden, x->ne[1], x->ne[2]);
        sources[directions + direction] = layer.hidden[direction];
    }
    return lm_ggml_custom_4d(context, LM_GGML_TYPE_F32, directions * hidden, x->ne[1], x->ne[2], 1, sources.data(),
                             2 * directions, segmentationRecurrence, LM_GGML_N_TASKS_MAX, nullptr);
}

}  // namespace

std::vector<SegmentationNetwork::Frames> SegmentationNetwork::run(const std::vector<std::span<const float>>& windows,
                                                                  int threads, Block upTo) const {
    if (windows.empty()) return {};
    const auto length = static_cast<std::int64_t>(windows.front().size());
    for (const auto& window : windows) {
        if (static_cast<std::int64_t>(window.size()) != length || length < frames_->receptiveField()) {
            throw AurenError::invalidInput("The speaker segmentation was given windows of unequal or too short length.");
        }
    }
    const auto count = static_cast<std::int64_t>(windows.size());
    const auto& layers = *layers_;
    SegmentationGraph graph;
    lm_ggml_context* context = graph.context();
    const auto stored = (length + segmentationSincStride - 1) / segmentationSincStride * segmentationSincStride;
    lm_ggml_tensor* input = graph.input(stored, count + 1, 1);
    lm_ggml_tensor* x = lm_ggml_abs(context, segmentationSincConvolution(context, layers, input, length));
    x = segmentationBlockEnd(context, x, layers.blocks[0]);
    for (std::size_t block = 1; block < layers.blocks.size(); ++block) {
        lm_ggml_tensor* channelsInner = lm_ggml_cont(context, lm_ggml_permute(context, x, 0, 2, 1, 3));
        x = segmentationConvolution(context, layers.blocks[block].weight, channelsInner, 1);
        x = segmentationBlockEnd(context, lm_ggml_add(context, x, layers.blocks[block].bias), layers.blocks[block]);
    }
    lm_ggml_tensor* output = nullptr;
    if (upTo == Block::sincnet) {
        output = lm_ggml_cont(context, lm_ggml_permute(context, x, 1, 2, 0, 3));
    } else {
        x = lm_ggml_cont(context, lm_ggml_permute(context, x, 2, 1, 0, 3));
        for (std::size_t layer = 0; layer < layers.recurrent.size() && output == nullptr; ++layer) {
            x = segmentationRecurrentLayer(context, x, layers.recurrent[layer], layers.directions, layers.hidden);
            if (upTo == Block::firstRecurrentLayer) output = lm_ggml_cont(context, lm_ggml_permute(context, x, 0, 2, 1, 3));
        }
    }
    if (output == nullptr) {
        const auto frames = x->ne[2];
        x = lm_ggml_reshape_2d(context, x, x->ne[0], x->ne[1] * x->ne[2]);
        for (const auto& linear : layers.linear) {
            x = lm_ggml_add(context, lm_ggml_mul_mat(context, linear.weight, x), linear.bias);
            x = lm_ggml_leaky_relu(context, x, segmentationLeakySlope, false);
        }
        x = lm_ggml_add(context, lm_ggml_mul_mat(context, layers.classifier.weight, x), layers.classifier.bias);
        x = lm_ggml_reshape_3d(context, x, x->ne[0], count, frames);
        output = lm_ggml_cont(context, lm_ggml_permute(context, x, 0, 2, 1, 3));
    }
    graph.compute(output, threads, [&] {
        auto* data = static_cast<float*>(input->data);
        std::fill(data, data + lm_ggml_nelements(input), 0.0f);
        for (std::int64_t window = 0; window < count; ++window) {
            std::memcpy(data + window * stored, windows[static_cast<std::size_t>(window)].data(),
                        static_cast<std::size_t>(length) * sizeof(float));
        }
    });
    const auto values = SegmentationGraph::read(output);
    const auto width = output->ne[0];
    const auto frames = output->ne[1];
    std::vector<Frames> result(static_cast<std::size_t>(count));
    for (std::int64_t window = 0; window < count; ++window) {
        auto& each = result[static_cast<std::size_t>(window)];
        each.frames = frames;
        each.width = width;
        const auto* first = values.data() + window * frames * width;
        each.values.assign(first, first + frames * width);
        if (upTo != Block::classifier) continue;
        // Log-softmax over each frame's classes, in double precision.
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            float* row = each.values.data() + frame * width;
            const double top = *std::max_element(row, row + width);
            double sum = 0;
            for (std::int64_t k = 0; k < width; ++k) sum += std::exp(static_cast<double>(row[k]) - top);
            const double logSum = top + std::log(sum);
            for (std::int64_t k = 0; k < width; ++k) row[k] = static_cast<float>(row[k] - logSum);
        }
    }
    return result;
}

#else

std::unique_ptr<SegmentationNetwork> SegmentationNetwork::load(std::shared_ptr<const DiarizationWeights>,
                                                               const std::string&) {
    throw AurenError::unavailable("This build of Murmel cannot run speaker models.");
}

SegmentationNetwork::~SegmentationNetwork() = default;

std::vector<SegmentationNetwork::Frames> SegmentationNetwork::run(const std::vector<std::span<const float>>&, int,
                                                                  Block) const {
    return {};
}

#endif

}  // namespace auren
