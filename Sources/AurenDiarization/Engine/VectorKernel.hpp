#pragma once

#include "AurenCore/Kernels/EngineKernels.hpp"

namespace auren {

// Which code the engine's own numeric kernels run: the processor's vector
// code where the engines' kernels run eight lanes (EngineKernels::vectorLanes:
// AVX2, FMA and F16C; the portable code elsewhere), or the portable code
// (what tests compare the vector code with).
enum class VectorKernel { best, portable };

// Whether `kernel` runs the vector code on this processor (the engines' one
// reading of the processor's features).
inline bool vectorKernelUsesAvx2(VectorKernel kernel) noexcept {
    return kernel == VectorKernel::best && EngineKernels::vectorLanes();
}

// The lanes of the engines' shared kernels (EngineKernels) that `kernel` asks for.
inline EngineKernels::Lanes engineLanes(VectorKernel kernel) noexcept {
    return kernel == VectorKernel::best ? EngineKernels::Lanes::best : EngineKernels::Lanes::portable;
}

}  // namespace auren
