#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "AurenDiarization/Engine/PanelMatrix.hpp"
#include "AurenDiarization/Engine/VectorKernel.hpp"

namespace auren {

// A 3×3 convolution of stride 1 padded by 1 (the output as large as the
// input) by Winograd's minimal filtering F(2×2, 3×3): each 2×2 tile of
// outputs from the 4×4 tile of inputs around it, as
//   Y = Aᵀ [ (G g Gᵀ) ⊙ (Bᵀ d B) ] A
// summed over the input channels, so a tile takes 16 products per pair of
// channels where the direct form takes 36. The 16 transformed kernels
// G g Gᵀ are computed at load in double precision and kept as one
// PanelMatrix each; a tile's transformed inputs, for each of the 16
// positions, are a row of that matrix's product.
//
// Inputs and outputs are feature maps with channels innermost: (channels,
// frames, bins, pieces); kernel rows are bins, kernel columns frames.
class WinogradConvolution {
public:
    // Whether a convolution of that shape has this form: 3×3, stride 1.
    static bool suits(std::int64_t size, int stride) noexcept;

    // `kernel`: one row per output channel of 3 × 3 × inputChannels values
    // (kernel row, kernel column, input channel innermost); `bias` one value
    // per output channel. Refuses (AurenError::invalidInput) sizes that do
    // not fit.
    WinogradConvolution(std::span<const float> kernel, std::int64_t inputChannels, std::int64_t outputChannels,
                        std::span<const float> bias);

    std::int64_t inputChannels() const noexcept { return inputChannels_; }
    std::int64_t outputChannels() const noexcept { return outputChannels_; }
    // Bytes the transformed kernels and the bias take.
    std::size_t bytes() const noexcept;

    // The output (outputChannels, frames, bins, pieces) of `input`
    // (inputChannels, frames, bins, pieces), `residual` (of the output's
    // extents) added when not null, then a ReLU when `relu`; `share` of the
    // chunks of tiles.
    void run(const float* input, std::int64_t frames, std::int64_t bins, std::int64_t pieces, float* output,
             const float* residual, bool relu, const PanelMatrix::Share& share,
             VectorKernel kernel = VectorKernel::best) const;

private:
    std::int64_t inputChannels_ = 0;
    std::int64_t outputChannels_ = 0;
    std::array<PanelMatrix, 16> transformed_;
    std::vector<float> bias_;
};

}  // namespace auren
