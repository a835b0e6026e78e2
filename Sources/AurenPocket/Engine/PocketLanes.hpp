#pragma once

namespace auren {

// Whether this processor runs the engine's own loops eight lanes wide (AVX,
// AVX2 and F16C, with the system saving their registers). A loop the engine
// runs both ways computes each element alone, with the same rounded steps in
// the same order (no fused multiply-add), so both give the same floats.
// The features are the process's one reading (ProcessorFeatures).
class PocketLanes {
public:
    static bool wide();
};

}  // namespace auren
