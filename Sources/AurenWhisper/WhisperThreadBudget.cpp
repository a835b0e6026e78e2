#include "AurenWhisper/WhisperThreadBudget.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace auren::WhisperThreadBudget {

int threads(int asked, const WhisperCoreReadings& readings) {
    if (asked > 0) return asked;
    const double allowed = static_cast<double>(std::max<std::size_t>(1, readings.allowedCores));
    double cores = allowed;
    if (readings.physicalCores > 0) cores = std::min(cores, static_cast<double>(readings.physicalCores));
    cores = std::min(cores, static_cast<double>(std::numeric_limits<int>::max()));
    // A load that is not a number or below zero says nothing of other work.
    const double load = std::isfinite(readings.load) && readings.load > 0.0 ? readings.load : 0.0;
    const double free = std::round(allowed - std::min(load, allowed));
    return static_cast<int>(std::clamp(free, 1.0, cores));
}

}  // namespace auren::WhisperThreadBudget
