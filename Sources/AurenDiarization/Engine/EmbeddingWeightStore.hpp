#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AurenDiarization/Engine/PanelMatrix.hpp"
#include "AurenDiarization/Engine/WinogradConvolution.hpp"

struct lm_ggml_backend_buffer;
struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// The weights the speaker-embedding network computes with, held in memory of
// their own (batch norms folded in, so they are no longer those of the
// converted file): ggml tensors are described first, then `finish()` lays out
// their memory once and writes each one in the precision chosen. The
// convolutions' kernels are the engine's own F32 panels (PanelMatrix, or
// WinogradConvolution's transformed kernels) of values rounded to the
// precision chosen, so that a precision gives the results its type would,
// computed at F32's speed.
class EmbeddingWeightStore {
public:
    // The type the network's matrices are kept in (or rounded to); vectors
    // (biases) stay F32. `q8_0`: 8-bit blocks of 32 wherever a matrix's rows
    // are a whole number of blocks, F16 elsewhere.
    enum class Precision { asStored, f32, f16, q8_0 };

    // How the convolutions are kept: for the engine's own operation (panels,
    // or Winograd's form) or as the F32 tensors ggml's im2col and mul_mat take.
    enum class ConvolutionForm { custom, ggml };

    // `winogradChannels`: 3×3 convolutions of stride 1 over at least that
    // many input channels are kept in Winograd's form (in the custom form).
    EmbeddingWeightStore(Precision precision, std::size_t winogradChannels,
                         ConvolutionForm convolutions = ConvolutionForm::custom);
    EmbeddingWeightStore(const EmbeddingWeightStore&) = delete;
    EmbeddingWeightStore& operator=(const EmbeddingWeightStore&) = delete;
    ~EmbeddingWeightStore();

    // A matrix of `rows` rows of `columns` values, row after row; `storedHalf`
    // says the converted file held it as F16 (what `asStored` keeps).
    lm_ggml_tensor* matrix(std::vector<float> values, std::int64_t columns, std::int64_t rows, bool storedHalf);
    // A vector of F32 values.
    lm_ggml_tensor* vector(std::vector<float> values);
    // A matrix as `matrix` takes it, with a bias per row, for the engine's
    // own products: its values rounded to the precision chosen (what a
    // ggml tensor of that type would hold), kept as F32 panels.
    std::shared_ptr<const PanelMatrix> panels(const std::vector<float>& values, std::int64_t columns, std::int64_t rows,
                                              bool storedHalf, const std::vector<float>& bias);
    // Whether a convolution of that shape is kept in Winograd's form.
    bool keepsWinograd(std::int64_t size, int stride, std::int64_t inputChannels) const noexcept;
    // A 3×3 convolution's kernel (rows of 9 × inputChannels values, one per
    // output channel) rounded alike, in Winograd's transformed form: F(4×4,
    // 3×3) where the values are rounded (F16 or Q8_0, whose error is larger
    // than that form's) and its kernels take at most 2.5 MB, else F(2×2, 3×3).
    std::shared_ptr<const WinogradConvolution> winograd(const std::vector<float>& values, std::int64_t inputChannels,
                                                        std::int64_t outputChannels, bool storedHalf,
                                                        const std::vector<float>& bias);

    ConvolutionForm convolutionForm() const noexcept { return convolutions_; }
    // A convolution's kernel as `panels` takes it (rows of size × size ×
    // inputChannels values, input channel innermost, one per output channel)
    // rounded alike, as the F32 tensor ggml's conv_2d takes: [size (frames),
    // size (bins), inputChannels, outputChannels].
    lm_ggml_tensor* convolutionKernel(const std::vector<float>& values, std::int64_t size, std::int64_t inputChannels,
                                      std::int64_t outputChannels, bool storedHalf);

    // Lays out the memory of every tensor described and writes their values.
    void finish();

    // Bytes the finished weights take.
    std::size_t bytes() const noexcept { return bytes_ + panelBytes_; }

private:
    struct Pending {
        lm_ggml_tensor* tensor;
        std::vector<float> values;
    };

    lm_ggml_tensor* describe(int type, std::array<std::int64_t, 4> extents);
    // The ggml type a matrix of rows of `columns` values is kept in.
    int matrixType(std::int64_t columns, bool storedHalf) const;
    // The values of such a matrix as that type holds them.
    std::vector<float> rounded(const std::vector<float>& values, std::int64_t columns, std::int64_t rows,
                               bool storedHalf) const;

    Precision precision_;
    std::size_t winogradChannels_;
    ConvolutionForm convolutions_;
    lm_ggml_context* context_ = nullptr;
    lm_ggml_backend_buffer* buffer_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t panelBytes_ = 0;
    std::size_t described_ = 0;
    std::vector<Pending> pending_;
};

}  // namespace auren
