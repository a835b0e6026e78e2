/*
 * Permits the wide loops only where both AVX2 and F16C are reported.
 */
#include "AurenPocket/Engine/PocketLanes.hpp"

#include "AurenCore/Base/ProcessorFeatures.hpp"

namespace auren {

bool PocketLanes::wide() {
    const ProcessorFeatures& features = ProcessorFeatures::ofThisProcessor();
    return features.avx2 && features.f16c;
}

}  // namespace auren
