/*
 * Asks the processor and the system once which vector extensions can be used and keeps the answer
 * in a function-local static, whose initialisation is thread-safe. Every flag starts false and
 * stays so on other architectures or when a check fails.
 */
#include "AurenCore/Base/ProcessorFeatures.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace auren {

namespace {

ProcessorFeatures processorFeaturesRead() noexcept {
    ProcessorFeatures features;
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
    // OSXSAVE must be checked before xgetbv, which is an illegal instruction without it.
    if ((ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return features;
    const unsigned leaf1 = ecx;
    // The system saves the SSE and the 256-bit registers.
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6u) != 6u) return features;
    features.fma = (leaf1 & bit_FMA) != 0;
    features.f16c = (leaf1 & bit_F16C) != 0;
    // Returns 0 when the processor has no leaf 7, which leaves avx2 false.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) features.avx2 = (ebx & bit_AVX2) != 0;
#endif
    return features;
}

}  // namespace

const ProcessorFeatures& ProcessorFeatures::ofThisProcessor() noexcept {
    static const ProcessorFeatures features = processorFeaturesRead();
    return features;
}

}  // namespace auren
