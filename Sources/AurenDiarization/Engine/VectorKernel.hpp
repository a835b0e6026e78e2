#pragma once

namespace auren {

// Which code the engine's own numeric kernels run: the processor's vector
// code where it has AVX2 and FMA (the portable code elsewhere), or the
// portable code (what tests compare the vector code with).
enum class VectorKernel { best, portable };

// Whether `kernel` runs the AVX2 and FMA code on this processor.
bool vectorKernelUsesAvx2(VectorKernel kernel) noexcept;

}  // namespace auren
