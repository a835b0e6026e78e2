/*
 * Measures loudness from sums of squares kept in double precision, either as the level of a whole
 * span or to compare windows of equal length.
 */
#include "AurenCore/Samples/SampleLevels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace auren::SampleLevels {

double levelDB(std::span<const float> samples) {
    if (samples.empty()) return silenceDB;
    double sum = 0;
    for (const float sample : samples) sum += static_cast<double>(sample) * static_cast<double>(sample);
    const double mean = sum / static_cast<double>(samples.size());
    if (!(mean > 0)) return silenceDB;
    return std::max(silenceDB, 20 * std::log10(std::sqrt(mean)));
}

std::optional<std::size_t> quietestWindow(std::span<const float> samples, std::size_t from, std::size_t to,
                                          std::size_t window) {
    const std::size_t end = std::min(to, samples.size());
    // `from >= end` is tested first because the unsigned `end - from` would wrap around.
    if (window == 0 || from >= end || end - from < window) return std::nullopt;
    std::size_t best = from;
    double bestEnergy = std::numeric_limits<double>::infinity();
    // Windows do not overlap and a shorter remainder is skipped: 0 to 10 with a window of 4 tries
    // 0 and 4.
    for (std::size_t start = from; end - start >= window; start += window) {
        double energy = 0;
        for (const float sample : samples.subspan(start, window))
            energy += static_cast<double>(sample) * static_cast<double>(sample);
        // A window holding a not-a-number sample never compares as less, so it cannot win here.
        if (energy < bestEnergy) {
            bestEnergy = energy;
            best = start;
        }
    }
    return best;
}

}  // namespace auren::SampleLevels
