#include "AurenSynthesis/NaturalSpeech/TimeStretch.hpp"

namespace auren::TimeStretch {

std::vector<float> apply(std::span<const float> samples, double sampleRate, double factor) {
    static_cast<void>(sampleRate);
    static_cast<void>(factor);
    return {samples.begin(), samples.end()};
}

}  // namespace auren::TimeStretch
