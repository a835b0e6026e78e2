#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "AurenDiarization/Engine/PanelMatrix.hpp"
#include "AurenDiarization/Engine/VectorKernel.hpp"

namespace auren {

// A 3×3 convolution of stride 1 padded by 1 (the output as large as the
// input) by Winograd's minimal filtering F(m×m, 3×3): each m×m tile of
// outputs from the (m + 2)×(m + 2) tile of inputs around it, as
//   Y = Aᵀ [ (G g Gᵀ) ⊙ (Bᵀ d B) ] A
// summed over the input channels, so a tile takes (m + 2)² products per pair
// of channels where the direct form takes 9 m². m = 2 (16 products for 4
// outputs) keeps F32's accuracy (errors near 1e-6 of outputs of unit size,
// as the direct sums'); m = 4 (36 for 16) is another 1.8 times fewer but
// some ten times that error, for weights whose rounding to F16 or Q8_0 is
// larger still. The transformed kernels G g Gᵀ are computed at load in double
// precision and kept as one PanelMatrix per position; a tile's transformed
// inputs, for each position, are a row of that matrix's product.
//
// Inputs and outputs are feature maps with channels innermost: (channels,
// frames, bins, pieces); kernel rows are bins, kernel columns frames.
class WinogradConvolution {
public:
    // The output tile's edge m.
    enum class Tile { two = 2, four = 4 };

    // Whether a convolution of that shape has this form: 3×3, stride 1.
    static bool suits(std::int64_t size, int stride) noexcept;

    // `kernel`: one row per output channel of 3 × 3 × inputChannels values
    // (kernel row, kernel column, input channel innermost); `bias` one value
    // per output channel. Refuses (AurenError::invalidInput) sizes that do
    // not fit.
    WinogradConvolution(std::span<const float> kernel, std::int64_t inputChannels, std::int64_t outputChannels,
                        std::span<const float> bias, Tile tile = Tile::two);

    std::int64_t inputChannels() const noexcept { return inputChannels_; }
    std::int64_t outputChannels() const noexcept { return outputChannels_; }
    Tile tile() const noexcept { return tile_; }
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
    template <int M>
    void runTiles(const float* input, std::int64_t frames, std::int64_t bins, std::int64_t pieces, float* output,
                  const float* residual, bool relu, const PanelMatrix::Share& share, VectorKernel kernel) const;

    std::int64_t inputChannels_ = 0;
    std::int64_t outputChannels_ = 0;
    Tile tile_ = Tile::two;
    std::vector<PanelMatrix> transformed_;
    std::vector<float> bias_;
};

}  // namespace auren
