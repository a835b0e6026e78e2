#pragma once

#include <span>

#include "AurenDiarization/Engine/VectorKernel.hpp"

namespace auren {

// The LSTM's gate functions over many values at once, in place, on the
// engines' own kernels (EngineKernels::sigmoid and tanh: eight lanes within
// 3e-7 of the exact value, absolute, and 1e-6 relative; the portable code is
// std::exp and std::tanh).
namespace GateActivations {

// 1 / (1 + e^−x) of every value.
void sigmoid(std::span<float> values, VectorKernel kernel = VectorKernel::best);
// tanh of every value.
void tanh(std::span<float> values, VectorKernel kernel = VectorKernel::best);

}  // namespace GateActivations

}  // namespace auren
