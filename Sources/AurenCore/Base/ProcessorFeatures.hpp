#pragma once

namespace auren {

// The vector features of this processor that the engines' own kernels choose
// their code by, each only where the system also saves the registers it
// uses. Read once, with cpuid, on first use.
struct ProcessorFeatures {
    bool avx2 = false;  // AVX and AVX2, with the 256-bit registers saved
    bool fma = false;   // fused multiply-add on those registers
    bool f16c = false;  // half-precision conversions on those registers

    static const ProcessorFeatures& ofThisProcessor() noexcept;
};

}  // namespace auren
