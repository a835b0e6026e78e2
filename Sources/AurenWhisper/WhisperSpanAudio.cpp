#include "AurenWhisper/WhisperSpanAudio.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace auren::WhisperSpanAudio {

double levelDB(std::span<const float> samples) {
    constexpr double floorDB = -120.0;
    if (samples.empty()) return floorDB;
    double sum = 0;
    for (const float sample : samples) sum += static_cast<double>(sample) * static_cast<double>(sample);
    const double mean = sum / static_cast<double>(samples.size());
    if (!(mean > 0)) return floorDB;
    return std::max(20.0 * std::log10(std::sqrt(mean)), floorDB);
}

std::size_t quietestCut(std::span<const float> samples) {
    constexpr std::size_t window = 1600;
    const std::size_t n = samples.size();
    const std::size_t lo = n / 4;
    const std::size_t hi = 3 * n / 4;
    if (hi - lo < window) return n / 2;
    std::size_t best = lo;
    double bestEnergy = std::numeric_limits<double>::infinity();
    for (std::size_t start = lo; start + window <= hi; start += window) {
        double energy = 0;
        for (std::size_t index = start; index < start + window; ++index)
            energy += static_cast<double>(samples[index]) * static_cast<double>(samples[index]);
        if (energy < bestEnergy) {
            bestEnergy = energy;
            best = start;
        }
    }
    return best + window / 2;
}

}  // namespace auren::WhisperSpanAudio
