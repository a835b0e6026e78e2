#include "AurenDiarization/Engine/WinogradConvolution.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

// Transformed inputs (and products) of one chunk of tiles: about 128 KB, so
// that a chunk's rows stay in the caches while the 16 products run over them.
constexpr std::int64_t winogradChunkBytes = 128 << 10;
constexpr std::int64_t winogradLeastChunk = 18;

// G of F(2×2, 3×3): the kernel's transform.
constexpr double winogradG[4][3] = {{1, 0, 0}, {0.5, 0.5, 0.5}, {0.5, -0.5, 0.5}, {0, 0, 1}};

// Eight channels at once (GCC's and Clang's vector extension: AVX2 code in
// the functions compiled for it, two SSE halves elsewhere), or one.
using WinogradLanes = float __attribute__((vector_size(32)));
constexpr std::int64_t winogradLanes = 8;

// (Vectors go by reference: passed by value they would change the calling
// convention between code with and without AVX.)
template <typename T>
[[gnu::always_inline]] inline void winogradLoad(T& value, const float* from) {
    std::memcpy(&value, from, sizeof value);
}

template <typename T>
[[gnu::always_inline]] inline void winogradStore(float* to, const T& value) {
    std::memcpy(to, &value, sizeof value);
}

// Where a tile's values are: four rows (tile rows over bins) whose columns
// (frames) are `column` floats apart, channels innermost. Scalars, not
// arrays: the stores of the transforms cannot change them, so the compiler
// keeps them in registers.
struct WinogradTile {
    const float* row0;
    const float* row1;
    const float* row2;
    const float* row3;
    std::int64_t column;
};

// Bᵀ d B for channel `c` (and the lanes after it); the 16 results to
// `v + (i·4 + j) · stride`.
template <typename T>
[[gnu::always_inline]] inline void winogradInputAt(const WinogradTile& d, float* v, std::int64_t stride,
                                                   std::int64_t c) {
    const float* const rows[4] = {d.row0 + c, d.row1 + c, d.row2 + c, d.row3 + c};
    T t[4][4];
    for (int j = 0; j < 4; ++j) {
        T d0, d1, d2, d3;
        winogradLoad(d0, rows[0] + j * d.column);
        winogradLoad(d1, rows[1] + j * d.column);
        winogradLoad(d2, rows[2] + j * d.column);
        winogradLoad(d3, rows[3] + j * d.column);
        t[0][j] = d0 - d2;
        t[1][j] = d1 + d2;
        t[2][j] = d2 - d1;
        t[3][j] = d1 - d3;
    }
    for (int i = 0; i < 4; ++i) {
        const T v0 = t[i][0] - t[i][2], v1 = t[i][1] + t[i][2], v2 = t[i][2] - t[i][1], v3 = t[i][1] - t[i][3];
        winogradStore(v + (i * 4 + 0) * stride + c, v0);
        winogradStore(v + (i * 4 + 1) * stride + c, v1);
        winogradStore(v + (i * 4 + 2) * stride + c, v2);
        winogradStore(v + (i * 4 + 3) * stride + c, v3);
    }
}

[[gnu::always_inline]] inline void winogradInputTile(WinogradTile d, float* v, std::int64_t stride,
                                                     std::int64_t channels) {
    std::int64_t c = 0;
    for (; c + winogradLanes <= channels; c += winogradLanes) winogradInputAt<WinogradLanes>(d, v, stride, c);
    for (; c < channels; ++c) winogradInputAt<float>(d, v, stride, c);
}

// Aᵀ m A for output channel `c` (and the lanes after it) from the products
// at `m + (i·4 + j) · stride`, plus the bias, the residual (when `added`),
// then the ReLU (when `relu`); output row r (bins), column k (frames) at
// `y + r · row + k · column`, the residual at the same places of `residual`.
template <typename T, bool added, bool relu>
[[gnu::always_inline]] inline void winogradOutputAt(const float* m, std::int64_t stride, float* y, std::int64_t row,
                                                    std::int64_t column, const float* residual, const float* bias,
                                                    std::int64_t c) {
    T s[2][4];
    for (int j = 0; j < 4; ++j) {
        T m0, m1, m2, m3;
        winogradLoad(m0, m + j * stride + c);
        winogradLoad(m1, m + (4 + j) * stride + c);
        winogradLoad(m2, m + (8 + j) * stride + c);
        winogradLoad(m3, m + (12 + j) * stride + c);
        s[0][j] = m0 + m1 + m2;
        s[1][j] = m1 - m2 - m3;
    }
    T shift;
    winogradLoad(shift, bias + c);
    for (int r = 0; r < 2; ++r) {
        T values[2] = {s[r][0] + s[r][1] + s[r][2] + shift, s[r][1] - s[r][2] - s[r][3] + shift};
        for (int k = 0; k < 2; ++k) {
            const std::int64_t at = r * row + k * column + c;
            if constexpr (added) {
                T other;
                winogradLoad(other, residual + at);
                values[k] += other;
            }
            if constexpr (relu) {
                const T zero = {};
                values[k] = values[k] < zero ? zero : values[k];
            }
            winogradStore(y + at, values[k]);
        }
    }
}

template <bool added, bool relu>
[[gnu::always_inline]] inline void winogradOutputChannels(const float* m, std::int64_t stride, float* y,
                                                          std::int64_t row, std::int64_t column, const float* residual,
                                                          const float* bias, std::int64_t channels) {
    std::int64_t c = 0;
    for (; c + winogradLanes <= channels; c += winogradLanes) {
        winogradOutputAt<WinogradLanes, added, relu>(m, stride, y, row, column, residual, bias, c);
    }
    for (; c < channels; ++c) winogradOutputAt<float, added, relu>(m, stride, y, row, column, residual, bias, c);
}

// One tile's four outputs to `y` (rows `row`, columns `column` apart), with
// the residual at the same places of `residual` when not null.
[[gnu::always_inline]] inline void winogradOutputTile(const float* m, std::int64_t stride, float* y, std::int64_t row,
                                                      std::int64_t column, const float* residual, const float* bias,
                                                      bool relu, std::int64_t channels) {
    if (residual != nullptr) {
        if (relu) {
            winogradOutputChannels<true, true>(m, stride, y, row, column, residual, bias, channels);
        } else {
            winogradOutputChannels<true, false>(m, stride, y, row, column, residual, bias, channels);
        }
    } else if (relu) {
        winogradOutputChannels<false, true>(m, stride, y, row, column, residual, bias, channels);
    } else {
        winogradOutputChannels<false, false>(m, stride, y, row, column, residual, bias, channels);
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void winogradInputTileAvx2(WinogradTile d, float* v, std::int64_t stride,
                                                                std::int64_t channels) {
    winogradInputTile(d, v, stride, channels);
}

__attribute__((target("avx2,fma"))) void winogradOutputTileAvx2(const float* m, std::int64_t stride, float* y,
                                                                 std::int64_t row, std::int64_t column,
                                                                 const float* residual, const float* bias, bool relu,
                                                                 std::int64_t channels) {
    winogradOutputTile(m, stride, y, row, column, residual, bias, relu, channels);
}
#endif

}  // namespace

bool WinogradConvolution::suits(std::int64_t size, int stride) noexcept { return size == 3 && stride == 1; }

WinogradConvolution::WinogradConvolution(std::span<const float> kernel, std::int64_t inputChannels,
                                         std::int64_t outputChannels, std::span<const float> bias)
    : inputChannels_(inputChannels), outputChannels_(outputChannels), bias_(bias.begin(), bias.end()) {
    if (inputChannels < 1 || outputChannels < 1 ||
        static_cast<std::int64_t>(kernel.size()) != 9 * inputChannels * outputChannels ||
        static_cast<std::int64_t>(bias.size()) != outputChannels) {
        throw AurenError::invalidInput("The speaker engine was given a weight matrix of the wrong size.");
    }
    // U = G g Gᵀ for every pair of channels, position by position.
    std::array<std::vector<float>, 16> positions;
    for (auto& each : positions) each.resize(static_cast<std::size_t>(inputChannels * outputChannels));
    for (std::int64_t output = 0; output < outputChannels; ++output) {
        for (std::int64_t input = 0; input < inputChannels; ++input) {
            double g[3][3];
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    g[row][column] = kernel[static_cast<std::size_t>((output * 9 + row * 3 + column) * inputChannels + input)];
                }
            }
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    double sum = 0;
                    for (int a = 0; a < 3; ++a) {
                        for (int b = 0; b < 3; ++b) sum += winogradG[i][a] * g[a][b] * winogradG[j][b];
                    }
                    positions[static_cast<std::size_t>(i * 4 + j)][static_cast<std::size_t>(output * inputChannels + input)] =
                        static_cast<float>(sum);
                }
            }
        }
    }
    for (std::size_t position = 0; position < positions.size(); ++position) {
        transformed_[position] = PanelMatrix(positions[position], inputChannels, outputChannels);
    }
}

std::size_t WinogradConvolution::bytes() const noexcept {
    std::size_t total = bias_.size() * sizeof(float);
    for (const auto& each : transformed_) total += each.bytes();
    return total;
}

void WinogradConvolution::run(const float* input, std::int64_t frames, std::int64_t bins, std::int64_t pieces,
                              float* output, const float* residual, bool relu, const PanelMatrix::Share& share,
                              VectorKernel kernel) const {
    const std::int64_t inputs = inputChannels_, outputs = outputChannels_;
    const std::int64_t tileColumns = (frames + 1) / 2, tileRows = (bins + 1) / 2;
    const std::int64_t tiles = pieces * tileRows * tileColumns;
    if (tiles <= 0) return;
    const std::int64_t widest = std::max(inputs, outputs);
    // Chunks of whole blocks of the products' rows, enough of them to share.
    const std::int64_t blockRows = PanelMatrix::blockRows;
    const auto wholeBlocks = [&](std::int64_t count) { return (count + blockRows - 1) / blockRows * blockRows; };
    const std::int64_t fitting = wholeBlocks(std::max(winogradLeastChunk, winogradChunkBytes / (16 * widest * 4)));
    const std::int64_t shared = wholeBlocks((tiles + 4 * share.threads - 1) / (4 * share.threads));
    const std::int64_t chunk = std::min(fitting, shared);
    const std::int64_t chunks = (tiles + chunk - 1) / chunk;
    // Every value of these is written before it is read.
    const std::unique_ptr<float[]> transformed(new float[static_cast<std::size_t>(16 * chunk * inputs)]);
    const std::unique_ptr<float[]> products(new float[static_cast<std::size_t>(16 * chunk * outputs)]);
    // A row of zeros (bins outside the map), a tile of inputs gathered where
    // it reaches past the map's first or last frame, and a tile of outputs
    // for a tile reaching past the map's end (its outputs there dropped).
    const std::vector<float> zeros(static_cast<std::size_t>(4 * inputs), 0.0f);
    std::vector<float> gathered(static_cast<std::size_t>(16 * inputs));
    std::vector<float> spilled(static_cast<std::size_t>(4 * outputs));
    std::vector<float> spilledResidual(static_cast<std::size_t>(4 * outputs));
#if defined(__x86_64__)
    const bool avx2 = vectorKernelUsesAvx2(kernel);
#endif
    const std::int64_t binStride = frames * inputs, pieceStride = bins * binStride;
    // A tile's place, found once a chunk and then counted on.
    struct Place {
        std::int64_t piece, row, column;
    };
    const auto placeOf = [&](std::int64_t tile) {
        return Place{tile / (tileRows * tileColumns), tile / tileColumns % tileRows, tile % tileColumns};
    };
    const auto advance = [&](Place& place) {
        if (++place.column < tileColumns) return;
        place.column = 0;
        if (++place.row < tileRows) return;
        place.row = 0;
        ++place.piece;
    };
    PanelMatrix::forShare(chunks, share, [&](std::int64_t chunkIndex) {
        const std::int64_t start = chunkIndex * chunk;
        const std::int64_t count = std::min(chunk, tiles - start);
        Place place = placeOf(start);
        for (std::int64_t tile = 0; tile < count; ++tile, advance(place)) {
            const std::int64_t piece = place.piece;
            const std::int64_t bin0 = place.row * 2 - 1, frame0 = place.column * 2 - 1;
            const float* rows[4];
            for (int i = 0; i < 4; ++i) {
                const std::int64_t bin = bin0 + i;
                rows[i] = bin >= 0 && bin < bins ? input + piece * pieceStride + bin * binStride : nullptr;
            }
            WinogradTile d{};
            if (frame0 >= 0 && frame0 + 4 <= frames) {
                const float* row[4];
                for (int i = 0; i < 4; ++i) row[i] = rows[i] != nullptr ? rows[i] + frame0 * inputs : zeros.data();
                d = {row[0], row[1], row[2], row[3], inputs};
            } else {
                for (int i = 0; i < 4; ++i) {
                    for (int j = 0; j < 4; ++j) {
                        const std::int64_t frame = frame0 + j;
                        float* to = gathered.data() + (i * 4 + j) * inputs;
                        if (rows[i] != nullptr && frame >= 0 && frame < frames) {
                            std::copy_n(rows[i] + frame * inputs, inputs, to);
                        } else {
                            std::fill_n(to, inputs, 0.0f);
                        }
                    }
                }
                const float* base = gathered.data();
                d = {base, base + 4 * inputs, base + 8 * inputs, base + 12 * inputs, inputs};
            }
            float* v = transformed.get() + tile * inputs;
#if defined(__x86_64__)
            if (avx2) {
                winogradInputTileAvx2(d, v, chunk * inputs, inputs);
                continue;
            }
#endif
            winogradInputTile(d, v, chunk * inputs, inputs);
        }
        for (std::size_t index = 0; index < transformed_.size(); ++index) {
            const auto offset = static_cast<std::int64_t>(index) * chunk;
            transformed_[index].multiplyRows({transformed.get() + offset * inputs, inputs}, count,
                                             {products.get() + offset * outputs, outputs}, {}, {}, nullptr, kernel);
        }
        place = placeOf(start);
        for (std::int64_t tile = 0; tile < count; ++tile, advance(place)) {
            const std::int64_t piece = place.piece;
            const std::int64_t bin0 = place.row * 2, frame0 = place.column * 2;
            const float* m = products.get() + tile * outputs;
            const std::int64_t place = ((piece * bins + bin0) * frames + frame0) * outputs;
            const bool whole = bin0 + 2 <= bins && frame0 + 2 <= frames;
            float* y = whole ? output + place : spilled.data();
            const std::int64_t row = whole ? frames * outputs : 2 * outputs;
            const float* added = nullptr;
            if (residual != nullptr && whole) added = residual + place;
            if (residual != nullptr && !whole) {
                // The residual's values of the tile's places inside the map.
                for (int k = 0; k < 4; ++k) {
                    if (bin0 + k / 2 < bins && frame0 + k % 2 < frames) {
                        std::copy_n(residual + place + (k / 2) * frames * outputs + (k % 2) * outputs, outputs,
                                    spilledResidual.data() + k * outputs);
                    }
                }
                added = spilledResidual.data();
            }
#if defined(__x86_64__)
            if (avx2) {
                winogradOutputTileAvx2(m, chunk * outputs, y, row, outputs, added, bias_.data(), relu, outputs);
            } else {
                winogradOutputTile(m, chunk * outputs, y, row, outputs, added, bias_.data(), relu, outputs);
            }
#else
            winogradOutputTile(m, chunk * outputs, y, row, outputs, added, bias_.data(), relu, outputs);
#endif
            if (whole) continue;
            for (int k = 0; k < 4; ++k) {
                if (bin0 + k / 2 < bins && frame0 + k % 2 < frames) {
                    std::copy_n(spilled.data() + k * outputs, outputs,
                                output + place + (k / 2) * frames * outputs + (k % 2) * outputs);
                }
            }
        }
    });
}

}  // namespace auren
