/*
 * Tells at run time whether a kernel choice means AVX2 code, which needs FMA reported too.
 */
#include "AurenDiarization/Engine/VectorKernel.hpp"

namespace auren {

bool vectorKernelUsesAvx2(VectorKernel kernel) noexcept {
#if defined(__x86_64__)
    return kernel == VectorKernel::best && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    (void)kernel;
    return false;
#endif
}

}  // namespace auren
