#pragma once

namespace auren {

// Which code the engine's own numeric kernels run: the processor's vector
// code where it has AVX2 and FMA (the portable code elsewhere), or the
// portable code (what tests compare the vector code with).
enum class VectorKernel { best, portable };

// Whether `kernel` runs the AVX2 and FMA code on this processor (two loads of
// the processor's features, which the C runtime reads once at start).
inline bool vectorKernelUsesAvx2(VectorKernel kernel) noexcept {
#if defined(__x86_64__)
    return kernel == VectorKernel::best && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    (void)kernel;
    return false;
#endif
}

}  // namespace auren
