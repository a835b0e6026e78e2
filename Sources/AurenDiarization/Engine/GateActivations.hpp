#pragma once

#include <span>

#include "AurenDiarization/Engine/VectorKernel.hpp"

namespace auren {

// The LSTM's gate functions over many values at once, in place. The vector
// code evaluates e^x as 2^n · p(r) (r = x − n·ln 2, p Cephes' polynomial of
// degree 7) and tanh by Cephes' odd polynomial below |x| = 0.625, as
// 1 − 2 / (e^{2|x|} + 1) above it: within 3e-7 of the exact value, absolute,
// and 1e-6 relative (tanh below |x| = 0.625, sigmoid above x = −80, where its
// value nears F32's smallest). The portable code is std::exp and std::tanh.
namespace GateActivations {

// 1 / (1 + e^−x) of every value.
void sigmoid(std::span<float> values, VectorKernel kernel = VectorKernel::best);
// tanh of every value.
void tanh(std::span<float> values, VectorKernel kernel = VectorKernel::best);

}  // namespace GateActivations

}  // namespace auren
