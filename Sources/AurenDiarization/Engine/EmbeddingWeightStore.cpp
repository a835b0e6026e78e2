/*
 * Takes the network's weights as float arrays, rounds them to the chosen precision and keeps them
 * in the form the network computes with. ggml tensors go through two steps: `describe` records a
 * header while the values wait in `pending_`, then `finish` allocates one buffer and writes them,
 * so their data cannot be read before that. Panels and Winograd kernels skip both steps and are
 * complete when returned. `matrixType` picks the type on either route, which is why they round
 * alike.
 */
#include "AurenDiarization/Engine/EmbeddingWeightStore.hpp"

#include <cstring>

#include "AurenCore/Base/AurenError.hpp"

#include <ggml-alloc.h>
#include <ggml-backend.h>
#include <ggml.h>

namespace auren {

namespace {

// More tensors than the largest network holds (a ResNet of some forty blocks
// takes three or four per convolution).
constexpr std::size_t embeddingStoreTensors = 1024;

// The largest transformed kernels of Winograd's F(4×4, 3×3) (two stages of
// 128 channels); larger ones, streamed again for every chunk of tiles, cost
// more than the products they save.
constexpr std::int64_t embeddingLargeTileBytes = 5 << 19;

}  // namespace

EmbeddingWeightStore::EmbeddingWeightStore(Precision precision, std::size_t winogradChannels,
                                           ConvolutionForm convolutions)
    : precision_(precision), winogradChannels_(winogradChannels), convolutions_(convolutions) {
    // Room for tensor headers alone: with `no_alloc` the context holds no values, and `describe`
    // counts headers against the same limit so that this pool is not overrun.
    lm_ggml_init_params parameters{};
    parameters.mem_size = embeddingStoreTensors * lm_ggml_tensor_overhead();
    parameters.no_alloc = true;
    context_ = lm_ggml_init(parameters);
    if (context_ == nullptr) throw AurenError::unavailable("The speaker embedding network has no memory left to load.");
}

// Tensors handed out point into the context and the buffer, so they end with the store; panels and
// Winograd kernels are shared and live as long as their holders.
EmbeddingWeightStore::~EmbeddingWeightStore() {
    if (buffer_ != nullptr) lm_ggml_backend_buffer_free(buffer_);
    if (context_ != nullptr) lm_ggml_free(context_);
}

lm_ggml_tensor* EmbeddingWeightStore::describe(int type, std::array<std::int64_t, 4> extents) {
    // Once the buffer is laid out a new header would get no memory, so late descriptions are
    // refused as well.
    if (described_ == embeddingStoreTensors || buffer_ != nullptr) {
        throw AurenError::invalidInput("The speaker embedding network has more weights than it can hold.");
    }
    ++described_;
    return lm_ggml_new_tensor(context_, static_cast<lm_ggml_type>(type), 4, extents.data());
}

int EmbeddingWeightStore::matrixType(std::int64_t columns, bool storedHalf) const {
    switch (precision_) {
        case Precision::asStored: return storedHalf ? LM_GGML_TYPE_F16 : LM_GGML_TYPE_F32;
        case Precision::f32: return LM_GGML_TYPE_F32;
        case Precision::f16: return LM_GGML_TYPE_F16;
        // Rows must be whole blocks of 32: a 3×3 kernel over 64 channels has rows of 576 values,
        // 18 blocks, while 16 channels give 144, or 4.5 blocks, and fall back to F16.
        case Precision::q8_0:
            return columns % lm_ggml_blck_size(LM_GGML_TYPE_Q8_0) == 0 ? LM_GGML_TYPE_Q8_0 : LM_GGML_TYPE_F16;
    }
    return LM_GGML_TYPE_F32;
}

lm_ggml_tensor* EmbeddingWeightStore::matrix(std::vector<float> values, std::int64_t columns, std::int64_t rows,
                                             bool storedHalf) {
    lm_ggml_tensor* tensor = describe(matrixType(columns, storedHalf), {columns, rows, 1, 1});
    pending_.push_back({tensor, std::move(values)});
    return tensor;
}

std::vector<float> EmbeddingWeightStore::rounded(const std::vector<float>& values, std::int64_t columns,
                                                 std::int64_t rows, bool storedHalf) const {
    const auto type = static_cast<lm_ggml_type>(matrixType(columns, storedHalf));
    std::vector<float> result = values;
    // F32 needs no rounding, and values that do not fill the stated matrix come back untouched,
    // which keeps the conversions below inside the array.
    if (type == LM_GGML_TYPE_F32 || static_cast<std::int64_t>(values.size()) != columns * rows) return result;
    // Through the type's bytes and back.
    const std::size_t rowBytes = lm_ggml_row_size(type, columns);
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(rows));
    if (type == LM_GGML_TYPE_F16) {
        // F16 has no blocks, so the matrix converts as one flat run, while Q8_0 has to go row by
        // row. In F16, 0.1 comes back as 0.0999755859375.
        lm_ggml_fp32_to_fp16_row(values.data(), reinterpret_cast<lm_ggml_fp16_t*>(bytes.data()), columns * rows);
    } else {
        lm_ggml_quantize_chunk(type, values.data(), bytes.data(), 0, rows, columns, nullptr);
    }
    const auto toFloat = lm_ggml_get_type_traits(type)->to_float;
    for (std::int64_t row = 0; row < rows; ++row) {
        toFloat(bytes.data() + static_cast<std::size_t>(row) * rowBytes, result.data() + row * columns, columns);
    }
    return result;
}

std::shared_ptr<const PanelMatrix> EmbeddingWeightStore::panels(const std::vector<float>& values, std::int64_t columns,
                                                                std::int64_t rows, bool storedHalf,
                                                                const std::vector<float>& bias) {
    auto made = std::make_shared<const PanelMatrix>(rounded(values, columns, rows, storedHalf), columns, rows, bias);
    // Counted here because `finish` measures the ggml buffer alone.
    panelBytes_ += made->bytes();
    return made;
}

lm_ggml_tensor* EmbeddingWeightStore::convolutionKernel(const std::vector<float>& values, std::int64_t size,
                                                        std::int64_t inputChannels, std::int64_t outputChannels,
                                                        bool storedHalf) {
    const std::int64_t taps = size * size, row = taps * inputChannels;
    // Rounded in the panels' order (Q8_0's blocks run along those rows), then
    // each input channel's taps together.
    const auto kept = rounded(values, row, outputChannels, storedHalf);
    std::vector<float> reordered(kept.size());
    for (std::int64_t output = 0; output < outputChannels; ++output) {
        for (std::int64_t input = 0; input < inputChannels; ++input) {
            for (std::int64_t tap = 0; tap < taps; ++tap) {
                // With 3×3 taps over 64 inputs, tap 1 of input 2 moves from offset 66 (1 × 64 + 2)
                // to 19 (2 × 9 + 1) within its output's row.
                reordered[static_cast<std::size_t>(output * row + input * taps + tap)] =
                    kept[static_cast<std::size_t>(output * row + tap * inputChannels + input)];
            }
        }
    }
    // F32 whatever the precision, since the values already carry its rounding.
    lm_ggml_tensor* tensor = describe(LM_GGML_TYPE_F32, {size, size, inputChannels, outputChannels});
    pending_.push_back({tensor, std::move(reordered)});
    return tensor;
}

// The sign is tested before the cast, as a negative count would turn into a huge unsigned one and
// pass the threshold.
bool EmbeddingWeightStore::keepsWinograd(std::int64_t size, int stride, std::int64_t inputChannels) const noexcept {
    return convolutions_ == ConvolutionForm::custom && WinogradConvolution::suits(size, stride) && inputChannels > 0 &&
           static_cast<std::size_t>(inputChannels) >= winogradChannels_;
}

std::shared_ptr<const WinogradConvolution> EmbeddingWeightStore::winograd(const std::vector<float>& values,
                                                                          std::int64_t inputChannels,
                                                                          std::int64_t outputChannels, bool storedHalf,
                                                                          const std::vector<float>& bias) {
    // F(4×4, 3×3) where the weights are rounded (its error stays below
    // theirs) and its transformed kernels small enough to pass through the
    // caches for every chunk of tiles.
    const bool roundedWeights = matrixType(9 * inputChannels, storedHalf) != LM_GGML_TYPE_F32;
    // F(4×4, 3×3) turns a kernel's 9 values into 36 of 4 bytes: 128 by 128 channels take 2359296
    // bytes, under the limit of 2621440, while 128 by 256 take 4718592 and get the smaller tile.
    const bool small = 36 * inputChannels * outputChannels * 4 <= embeddingLargeTileBytes;
    const auto tile = roundedWeights && small ? WinogradConvolution::Tile::four : WinogradConvolution::Tile::two;
    auto made = std::make_shared<const WinogradConvolution>(
        rounded(values, 9 * inputChannels, outputChannels, storedHalf), inputChannels, outputChannels, bias, tile);
    panelBytes_ += made->bytes();
    return made;
}

lm_ggml_tensor* EmbeddingWeightStore::vector(std::vector<float> values) {
    lm_ggml_tensor* tensor = describe(LM_GGML_TYPE_F32, {static_cast<std::int64_t>(values.size()), 1, 1, 1});
    pending_.push_back({tensor, std::move(values)});
    return tensor;
}

// Call this after the last `matrix`, `vector` or `convolutionKernel` and before computing. A
// second call finds `pending_` empty and does nothing.
void EmbeddingWeightStore::finish() {
    // Only panels (a convolution on its own): no memory to lay out.
    if (pending_.empty()) return;
    buffer_ = lm_ggml_backend_alloc_ctx_tensors_from_buft(context_, lm_ggml_backend_cpu_buffer_type());
    if (buffer_ == nullptr) throw AurenError::unavailable("The speaker embedding network has no memory left to load.");
    bytes_ = lm_ggml_backend_buffer_get_size(buffer_);
    for (auto& each : pending_) {
        lm_ggml_tensor* tensor = each.tensor;
        const auto count = lm_ggml_nelements(tensor);
        switch (tensor->type) {
            // Sizes come from the tensor here, so the array must hold as many values as the
            // extents describe.
            case LM_GGML_TYPE_F32: std::memcpy(tensor->data, each.values.data(), lm_ggml_nbytes(tensor)); break;
            case LM_GGML_TYPE_F16:
                lm_ggml_fp32_to_fp16_row(each.values.data(), static_cast<lm_ggml_fp16_t*>(tensor->data), count);
                break;
            default:
                lm_ggml_quantize_chunk(tensor->type, each.values.data(), tensor->data, 0, tensor->ne[1], tensor->ne[0],
                                       nullptr);
                break;
        }
        // Swapping frees the array as soon as it is written, so the memory held shrinks as the
        // loop goes on; `clear` on the array would keep its capacity.
        std::vector<float>().swap(each.values);
    }
    pending_.clear();
}

}  // namespace auren
