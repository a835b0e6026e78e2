#include "AurenDiarization/Engine/WinogradConvolution.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

// Transformed inputs (and products) of one chunk of tiles: about 128 KB, so
// that a chunk's rows stay in the caches while the products run over them.
constexpr std::int64_t winogradChunkBytes = 128 << 10;
constexpr std::int64_t winogradLeastChunk = 18;

// The one-dimensional transforms of F(m, 3) (Lavin and Gray's, interpolating
// at 0, ±1 for m = 2 and 0, ±1, ±2 for m = 4, and at infinity): span = m + 2
// inputs of a tile; `input` is Bᵀ d, `output` Aᵀ m, `kernel` G.
template <int M>
struct WinogradForm;

template <>
struct WinogradForm<2> {
    static constexpr double kernel[4][3] = {{1, 0, 0}, {0.5, 0.5, 0.5}, {0.5, -0.5, 0.5}, {0, 0, 1}};

    template <typename T>
    [[gnu::always_inline]] static void input(const T (&d)[4], T (&v)[4]) {
        v[0] = d[0] - d[2];
        v[1] = d[1] + d[2];
        v[2] = d[2] - d[1];
        v[3] = d[1] - d[3];
    }

    template <typename T>
    [[gnu::always_inline]] static void output(const T (&m)[4], T (&y)[2]) {
        y[0] = m[0] + m[1] + m[2];
        y[1] = m[1] - m[2] - m[3];
    }
};

template <>
struct WinogradForm<4> {
    static constexpr double kernel[6][3] = {{1.0 / 4, 0, 0},
                                            {-1.0 / 6, -1.0 / 6, -1.0 / 6},
                                            {-1.0 / 6, 1.0 / 6, -1.0 / 6},
                                            {1.0 / 24, 1.0 / 12, 1.0 / 6},
                                            {1.0 / 24, -1.0 / 12, 1.0 / 6},
                                            {0, 0, 1}};

    template <typename T>
    [[gnu::always_inline]] static void input(const T (&d)[6], T (&v)[6]) {
        const T a = d[4] - d[2] * 4.0f, b = d[3] - d[1] * 4.0f;
        const T c = d[4] - d[2], e = (d[3] - d[1]) * 2.0f;
        v[0] = d[0] * 4.0f - d[2] * 5.0f + d[4];
        v[1] = a + b;
        v[2] = a - b;
        v[3] = c + e;
        v[4] = c - e;
        v[5] = d[1] * 4.0f - d[3] * 5.0f + d[5];
    }

    template <typename T>
    [[gnu::always_inline]] static void output(const T (&m)[6], T (&y)[4]) {
        const T sum = m[1] + m[2], difference = m[1] - m[2];
        const T outerSum = m[3] + m[4], outerDifference = m[3] - m[4];
        y[0] = m[0] + sum + outerSum;
        y[1] = difference + outerDifference * 2.0f;
        y[2] = sum + outerSum * 4.0f;
        y[3] = difference + outerDifference * 8.0f + m[5];
    }
};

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

// Where a tile's values are: `span` rows (tile rows over bins) whose columns
// (frames) are `column` floats apart, channels innermost. Passed by value:
// the stores of the transforms cannot change the copy, so the compiler keeps
// it in registers.
template <int N>
struct WinogradTile {
    const float* rows[N];
    std::int64_t column;
};

// Bᵀ d B for channel `c` (and the lanes after it); the results to
// `v + (i · span + j) · stride`.
template <int M, typename T>
[[gnu::always_inline]] inline void winogradInputAt(const WinogradTile<M + 2>& d, float* v, std::int64_t stride,
                                                   std::int64_t c) {
    constexpr int N = M + 2;
    T t[N][N];
    for (int j = 0; j < N; ++j) {
        T column[N];
        for (int i = 0; i < N; ++i) winogradLoad(column[i], d.rows[i] + j * d.column + c);
        T transformed[N];
        WinogradForm<M>::input(column, transformed);
        for (int i = 0; i < N; ++i) t[i][j] = transformed[i];
    }
    for (int i = 0; i < N; ++i) {
        T row[N];
        WinogradForm<M>::input(t[i], row);
        for (int j = 0; j < N; ++j) winogradStore(v + (i * N + j) * stride + c, row[j]);
    }
}

template <int M>
[[gnu::always_inline]] inline void winogradInputTile(WinogradTile<M + 2> d, float* v, std::int64_t stride,
                                                     std::int64_t channels) {
    std::int64_t c = 0;
    for (; c + winogradLanes <= channels; c += winogradLanes) winogradInputAt<M, WinogradLanes>(d, v, stride, c);
    for (; c < channels; ++c) winogradInputAt<M, float>(d, v, stride, c);
}

// Aᵀ m A for output channel `c` (and the lanes after it) from the products
// at `m + (i · span + j) · stride`, plus the bias, the residual (when
// `added`), then the ReLU (when `relu`); output row r (bins), column k
// (frames) at `y + r · row + k · column`, the residual at the same places of
// `residual`.
template <int M, typename T, bool added, bool relu>
[[gnu::always_inline]] inline void winogradOutputAt(const float* m, std::int64_t stride, float* y, std::int64_t row,
                                                    std::int64_t column, const float* residual, const float* bias,
                                                    std::int64_t c) {
    constexpr int N = M + 2;
    T s[M][N];
    for (int j = 0; j < N; ++j) {
        T products[N];
        for (int i = 0; i < N; ++i) winogradLoad(products[i], m + (i * N + j) * stride + c);
        T out[M];
        WinogradForm<M>::output(products, out);
        for (int r = 0; r < M; ++r) s[r][j] = out[r];
    }
    T shift;
    winogradLoad(shift, bias + c);
    for (int r = 0; r < M; ++r) {
        T values[M];
        WinogradForm<M>::output(s[r], values);
        for (int k = 0; k < M; ++k) {
            const std::int64_t at = r * row + k * column + c;
            T value = values[k] + shift;
            if constexpr (added) {
                T other;
                winogradLoad(other, residual + at);
                value += other;
            }
            if constexpr (relu) {
                const T zero = {};
                value = value < zero ? zero : value;
            }
            winogradStore(y + at, value);
        }
    }
}

template <int M, bool added, bool relu>
[[gnu::always_inline]] inline void winogradOutputChannels(const float* m, std::int64_t stride, float* y,
                                                          std::int64_t row, std::int64_t column, const float* residual,
                                                          const float* bias, std::int64_t channels) {
    std::int64_t c = 0;
    for (; c + winogradLanes <= channels; c += winogradLanes) {
        winogradOutputAt<M, WinogradLanes, added, relu>(m, stride, y, row, column, residual, bias, c);
    }
    for (; c < channels; ++c) winogradOutputAt<M, float, added, relu>(m, stride, y, row, column, residual, bias, c);
}

// One tile's outputs to `y` (rows `row`, columns `column` apart), with the
// residual at the same places of `residual` when not null.
template <int M>
[[gnu::always_inline]] inline void winogradOutputTile(const float* m, std::int64_t stride, float* y, std::int64_t row,
                                                      std::int64_t column, const float* residual, const float* bias,
                                                      bool relu, std::int64_t channels) {
    if (residual != nullptr) {
        if (relu) {
            winogradOutputChannels<M, true, true>(m, stride, y, row, column, residual, bias, channels);
        } else {
            winogradOutputChannels<M, true, false>(m, stride, y, row, column, residual, bias, channels);
        }
    } else if (relu) {
        winogradOutputChannels<M, false, true>(m, stride, y, row, column, residual, bias, channels);
    } else {
        winogradOutputChannels<M, false, false>(m, stride, y, row, column, residual, bias, channels);
    }
}

// The transforms in the code chosen: AVX2 where the processor has it.
template <int M>
struct WinogradTransforms {
    static void input(WinogradTile<M + 2> d, float* v, std::int64_t stride, std::int64_t channels, bool avx2);
    static void output(const float* m, std::int64_t stride, float* y, std::int64_t row, std::int64_t column,
                       const float* residual, const float* bias, bool relu, std::int64_t channels, bool avx2);
};

#if defined(__x86_64__)
template <int M>
__attribute__((target("avx2,fma"))) void winogradInputAvx2(WinogradTile<M + 2> d, float* v, std::int64_t stride,
                                                            std::int64_t channels) {
    winogradInputTile<M>(d, v, stride, channels);
}

template <int M>
__attribute__((target("avx2,fma"))) void winogradOutputAvx2(const float* m, std::int64_t stride, float* y,
                                                             std::int64_t row, std::int64_t column,
                                                             const float* residual, const float* bias, bool relu,
                                                             std::int64_t channels) {
    winogradOutputTile<M>(m, stride, y, row, column, residual, bias, relu, channels);
}
#endif

template <int M>
void WinogradTransforms<M>::input(WinogradTile<M + 2> d, float* v, std::int64_t stride, std::int64_t channels,
                                  bool avx2) {
#if defined(__x86_64__)
    if (avx2) {
        winogradInputAvx2<M>(d, v, stride, channels);
        return;
    }
#endif
    (void)avx2;
    winogradInputTile<M>(d, v, stride, channels);
}

template <int M>
void WinogradTransforms<M>::output(const float* m, std::int64_t stride, float* y, std::int64_t row,
                                   std::int64_t column, const float* residual, const float* bias, bool relu,
                                   std::int64_t channels, bool avx2) {
#if defined(__x86_64__)
    if (avx2) {
        winogradOutputAvx2<M>(m, stride, y, row, column, residual, bias, relu, channels);
        return;
    }
#endif
    (void)avx2;
    winogradOutputTile<M>(m, stride, y, row, column, residual, bias, relu, channels);
}

// U = G g Gᵀ of every pair of channels, position by position, in double
// precision: `kernel` rows as WinogradConvolution takes them.
template <int M>
std::vector<PanelMatrix> winogradKernels(std::span<const float> kernel, std::int64_t inputs, std::int64_t outputs) {
    constexpr int N = M + 2;
    const auto& g = WinogradForm<M>::kernel;
    std::vector<std::vector<float>> positions(N * N, std::vector<float>(static_cast<std::size_t>(inputs * outputs)));
    for (std::int64_t output = 0; output < outputs; ++output) {
        for (std::int64_t input = 0; input < inputs; ++input) {
            double taps[3][3];
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    taps[row][column] = kernel[static_cast<std::size_t>((output * 9 + row * 3 + column) * inputs + input)];
                }
            }
            for (int i = 0; i < N; ++i) {
                for (int j = 0; j < N; ++j) {
                    double sum = 0;
                    for (int a = 0; a < 3; ++a) {
                        for (int b = 0; b < 3; ++b) sum += g[i][a] * taps[a][b] * g[j][b];
                    }
                    positions[static_cast<std::size_t>(i * N + j)][static_cast<std::size_t>(output * inputs + input)] =
                        static_cast<float>(sum);
                }
            }
        }
    }
    std::vector<PanelMatrix> matrices;
    for (const auto& position : positions) matrices.emplace_back(position, inputs, outputs);
    return matrices;
}

}  // namespace

bool WinogradConvolution::suits(std::int64_t size, int stride) noexcept { return size == 3 && stride == 1; }

WinogradConvolution::WinogradConvolution(std::span<const float> kernel, std::int64_t inputChannels,
                                         std::int64_t outputChannels, std::span<const float> bias, Tile tile)
    : inputChannels_(inputChannels), outputChannels_(outputChannels), tile_(tile), bias_(bias.begin(), bias.end()) {
    if (inputChannels < 1 || outputChannels < 1 ||
        static_cast<std::int64_t>(kernel.size()) != 9 * inputChannels * outputChannels ||
        static_cast<std::int64_t>(bias.size()) != outputChannels) {
        throw AurenError::invalidInput("The speaker engine was given a weight matrix of the wrong size.");
    }
    transformed_ = tile == Tile::four ? winogradKernels<4>(kernel, inputChannels, outputChannels)
                                      : winogradKernels<2>(kernel, inputChannels, outputChannels);
}

std::size_t WinogradConvolution::bytes() const noexcept {
    std::size_t total = bias_.size() * sizeof(float);
    for (const auto& each : transformed_) total += each.bytes();
    return total;
}

void WinogradConvolution::run(const float* input, std::int64_t frames, std::int64_t bins, std::int64_t pieces,
                              float* output, const float* residual, bool relu, const PanelMatrix::Share& share,
                              VectorKernel kernel) const {
    if (tile_ == Tile::four) {
        runTiles<4>(input, frames, bins, pieces, output, residual, relu, share, kernel);
    } else {
        runTiles<2>(input, frames, bins, pieces, output, residual, relu, share, kernel);
    }
}

template <int M>
void WinogradConvolution::runTiles(const float* input, std::int64_t frames, std::int64_t bins, std::int64_t pieces,
                                   float* output, const float* residual, bool relu, const PanelMatrix::Share& share,
                                   VectorKernel kernel) const {
    constexpr int N = M + 2;
    constexpr std::int64_t positions = N * N;
    const std::int64_t inputs = inputChannels_, outputs = outputChannels_;
    const std::int64_t tileColumns = (frames + M - 1) / M, tileRows = (bins + M - 1) / M;
    const std::int64_t tiles = pieces * tileRows * tileColumns;
    if (tiles <= 0) return;
    const std::int64_t widest = std::max(inputs, outputs);
    // Chunks of whole blocks of the products' rows, enough of them to share.
    const std::int64_t blockRows = PanelMatrix::blockRows;
    const auto wholeBlocks = [&](std::int64_t count) { return (count + blockRows - 1) / blockRows * blockRows; };
    const std::int64_t fitting =
        wholeBlocks(std::max(winogradLeastChunk, winogradChunkBytes / (positions * widest * 4)));
    const std::int64_t shared = wholeBlocks((tiles + 4 * share.threads - 1) / (4 * share.threads));
    const std::int64_t chunk = std::min(fitting, shared);
    const std::int64_t chunks = (tiles + chunk - 1) / chunk;
    // Every value of these is written before it is read.
    const std::unique_ptr<float[]> transformed(new float[static_cast<std::size_t>(positions * chunk * inputs)]);
    const std::unique_ptr<float[]> products(new float[static_cast<std::size_t>(positions * chunk * outputs)]);
    // A row of zeros (bins outside the map), a tile of inputs gathered where
    // it reaches past the map's first or last frame, and a tile of outputs
    // for a tile reaching past the map's end (its outputs there dropped).
    const std::vector<float> zeros(static_cast<std::size_t>(N * inputs), 0.0f);
    std::vector<float> gathered(static_cast<std::size_t>(positions * inputs));
    std::vector<float> spilled(static_cast<std::size_t>(M * M * outputs));
    std::vector<float> spilledResidual(static_cast<std::size_t>(M * M * outputs));
    const bool avx2 = vectorKernelUsesAvx2(kernel);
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
            const std::int64_t bin0 = place.row * M - 1, frame0 = place.column * M - 1;
            const float* rows[N];
            for (int i = 0; i < N; ++i) {
                const std::int64_t bin = bin0 + i;
                rows[i] = bin >= 0 && bin < bins ? input + place.piece * pieceStride + bin * binStride : nullptr;
            }
            WinogradTile<N> d{};
            d.column = inputs;
            if (frame0 >= 0 && frame0 + N <= frames) {
                for (int i = 0; i < N; ++i) d.rows[i] = rows[i] != nullptr ? rows[i] + frame0 * inputs : zeros.data();
            } else {
                for (int i = 0; i < N; ++i) {
                    for (int j = 0; j < N; ++j) {
                        const std::int64_t frame = frame0 + j;
                        float* to = gathered.data() + (i * N + j) * inputs;
                        if (rows[i] != nullptr && frame >= 0 && frame < frames) {
                            std::copy_n(rows[i] + frame * inputs, inputs, to);
                        } else {
                            std::fill_n(to, inputs, 0.0f);
                        }
                    }
                    d.rows[i] = gathered.data() + i * N * inputs;
                }
            }
            WinogradTransforms<M>::input(d, transformed.get() + tile * inputs, chunk * inputs, inputs, avx2);
        }
        for (std::size_t index = 0; index < transformed_.size(); ++index) {
            const auto offset = static_cast<std::int64_t>(index) * chunk;
            transformed_[index].multiplyRows({transformed.get() + offset * inputs, inputs}, count,
                                             {products.get() + offset * outputs, outputs}, {}, {}, nullptr, kernel);
        }
        place = placeOf(start);
        for (std::int64_t tile = 0; tile < count; ++tile, advance(place)) {
            const std::int64_t bin0 = place.row * M, frame0 = place.column * M;
            const std::int64_t at = ((place.piece * bins + bin0) * frames + frame0) * outputs;
            const bool whole = bin0 + M <= bins && frame0 + M <= frames;
            // The tile's outputs at row r, column k inside the map.
            const auto inside = [&](int r, int k) { return bin0 + r < bins && frame0 + k < frames; };
            const auto mapped = [&](int r, int k) { return at + (r * frames + k) * outputs; };
            const float* added = whole && residual != nullptr ? residual + at : nullptr;
            if (!whole && residual != nullptr) {
                for (int r = 0; r < M; ++r) {
                    for (int k = 0; k < M; ++k) {
                        if (inside(r, k)) {
                            std::copy_n(residual + mapped(r, k), outputs, spilledResidual.data() + (r * M + k) * outputs);
                        }
                    }
                }
                added = spilledResidual.data();
            }
            float* y = whole ? output + at : spilled.data();
            const std::int64_t row = whole ? frames * outputs : M * outputs;
            WinogradTransforms<M>::output(products.get() + tile * outputs, chunk * outputs, y, row, outputs, added,
                                          bias_.data(), relu, outputs, avx2);
            if (whole) continue;
            for (int r = 0; r < M; ++r) {
                for (int k = 0; k < M; ++k) {
                    if (inside(r, k)) {
                        std::copy_n(spilled.data() + (r * M + k) * outputs, outputs, output + mapped(r, k));
                    }
                }
            }
        }
    });
}

}  // namespace auren
