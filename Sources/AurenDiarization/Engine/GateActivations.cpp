/*
 * Forwards the gate functions to the shared engine kernels, which rewrite the values in place on
 * the chosen lanes.
 */
#include "AurenDiarization/Engine/GateActivations.hpp"

#include "AurenCore/Kernels/EngineKernels.hpp"

namespace auren::GateActivations {

void sigmoid(std::span<float> values, VectorKernel kernel) { EngineKernels::sigmoid(values, engineLanes(kernel)); }

void tanh(std::span<float> values, VectorKernel kernel) { EngineKernels::tanh(values, engineLanes(kernel)); }

}  // namespace auren::GateActivations
