#pragma once

#include "AurenCore/Base/ProcessorFeatures.hpp"
#include "AurenCore/Kernels/EngineKernels.hpp"

namespace auren {

// Which code the engine's own numeric kernels run: the processor's vector
// code where it has AVX2 and FMA (the portable code elsewhere), or the
// portable code (what tests compare the vector code with).
enum class VectorKernel { best, portable };

// Whether `kernel` runs the AVX2 and FMA code on this processor (the
// features read once, on first use; then one load a call, as the kernels
// ask on every call).
inline bool vectorKernelUsesAvx2(VectorKernel kernel) noexcept {
    static const bool avx2 = ProcessorFeatures::ofThisProcessor().avx2 && ProcessorFeatures::ofThisProcessor().fma;
    return kernel == VectorKernel::best && avx2;
}

// The lanes of the engines' shared kernels (EngineKernels) that `kernel` asks for.
inline EngineKernels::Lanes engineLanes(VectorKernel kernel) noexcept {
    return kernel == VectorKernel::best ? EngineKernels::Lanes::best : EngineKernels::Lanes::portable;
}

}  // namespace auren
