#pragma once

#include "AurenCore/Base/ProcessorFeatures.hpp"

namespace auren {

// Which code the engine's own numeric kernels run: the processor's vector
// code where it has AVX2 and FMA (the portable code elsewhere), or the
// portable code (what tests compare the vector code with).
enum class VectorKernel { best, portable };

// Whether `kernel` runs the AVX2 and FMA code on this processor (the
// features read once, on first use).
inline bool vectorKernelUsesAvx2(VectorKernel kernel) noexcept {
    const ProcessorFeatures& features = ProcessorFeatures::ofThisProcessor();
    return kernel == VectorKernel::best && features.avx2 && features.fma;
}

}  // namespace auren
