#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace auren {

// The engines' own numeric kernels, the only code of the project written
// with the processor's vector instructions: the panelled matrix product and
// the LSTM's gate functions, and beside them the conversion of float samples
// to 16-bit ones. The first two run eight lanes wide where the processor has
// AVX2, FMA and F16C (with the system saving their registers:
// ProcessorFeatures), else in plain arithmetic, or in plain arithmetic on
// request (what tests compare the vector code with).
namespace EngineKernels {

enum class Lanes {
    best,      // eight lanes where `vectorLanes()` says so
    portable,  // plain arithmetic only
};

// How a product's sums are formed.
enum class Arithmetic {
    // One rounded product and one rounded sum at a time, inputs in order:
    // the same floats with or without wide registers, on every machine.
    exact,
    // Fused multiply-adds in the vector code (one rounding a step), in the
    // same order; the plain code stays exact.
    fused,
};

// What each output of a product becomes after its sum (+ bias, + residual).
enum class Activation { none, relu, leaky };

struct Epilogue {
    Activation activation = Activation::none;
    float slope = 0.01f;  // leaky: x for x > 0, else slope · x
};

// Outputs of a panel, and the most rows and input runs a tile takes.
inline constexpr int panelWidth = 16;
inline constexpr int tileRows = 6;
inline constexpr int mostSegments = 9;

// Whether `Lanes::best` runs eight lanes on this processor.
bool vectorLanes() noexcept;

// Up to `tileRows` rows of inputs multiplied by one panel of weights: row
// i's input is `segments` runs of depth / segments values, run s starting at
// `input[s][i]` (a convolution's kernel rows each read a run of the input),
// anywhere in memory. Row i's sums start from `start[i]` (its outputs there)
// or from zero when null; `residual[i]` is added when not null; the outputs
// go to `output[i]`. Those three are offset by the call's `offset` floats,
// so one tile serves every panel of a matrix.
struct PanelTile {
    int rows = 0;
    int segments = 1;
    const float* input[mostSegments][tileRows] = {};
    const float* start[tileRows] = {};
    const float* residual[tileRows] = {};
    float* output[tileRows] = {};
};

// One panel: `depth` inputs one after the other, each the weights of the
// panel's `panelWidth` outputs side by side (zeros past the last), as F32
// (`values`) or as F16 bits (`halves`, read exactly as F32); `bias` is none
// or one value for each of the first `columns` outputs, the only ones written.
struct Panel {
    const float* values = nullptr;
    const std::uint16_t* halves = nullptr;
    std::int64_t depth = 0;
    const float* bias = nullptr;
    int columns = panelWidth;
};

struct PanelOptions {
    Arithmetic arithmetic = Arithmetic::exact;
    Lanes lanes = Lanes::best;
    Epilogue epilogue;
    std::int64_t offset = 0;
};

// Each output o < columns of each row: activation(start + Σ input[k] ·
// weight[k][o] over k in order (+ bias[o]) (+ residual)). A row's outputs do
// not depend on the rows beside it.
void multiplyPanel(const PanelTile& tile, const Panel& panel, const PanelOptions& options);

// F32 to F16 bits, rounded to nearest, ties to even; infinities and NaNs kept.
std::uint16_t toHalf(float value) noexcept;
// F16 bits to F32, exactly.
float fromHalf(std::uint16_t half) noexcept;

// The gate functions over many values at once, in place. The vector code
// evaluates e^x as 2^n · p(r) (r = x − n·ln 2, p Cephes' polynomial of degree
// 7) and tanh by Cephes' odd polynomial below |x| = 0.625, as 1 − 2 /
// (e^{2|x|} + 1) above it: within 3e-7 of the exact value, absolute, and 1e-6
// relative (tanh below |x| = 0.625, sigmoid above x = −80, where its value
// nears F32's smallest). The plain code is std::exp and std::tanh.
void sigmoid(std::span<float> values, Lanes lanes = Lanes::best);
void tanh(std::span<float> values, Lanes lanes = Lanes::best);

// PCM16::fromFloat (x × 32768 rounded half away from zero, held to
// -32768...32767, 0 for an infinite sample or one not a number) of the
// leading whole runs of eight samples of `count` (sixteen at a time with
// AVX2, else eight with SSE2); returns how many samples it converted, 0
// without either. The caller converts the rest.
std::size_t pcm16Runs(const float* source, std::int16_t* target, std::size_t count) noexcept;

}  // namespace EngineKernels

}  // namespace auren
