/*
 * Measures a span's loudness and finds a quiet place to halve it, leaving the sample work to
 * SampleLevels.
 */
#include "AurenWhisper/WhisperSpanAudio.hpp"

#include "AurenCore/Samples/SampleLevels.hpp"

namespace auren::WhisperSpanAudio {

double levelDB(std::span<const float> samples) { return SampleLevels::levelDB(samples); }

std::size_t quietestCut(std::span<const float> samples) {
    constexpr std::size_t window = 1600;
    const std::size_t n = samples.size();
    const auto quietest = SampleLevels::quietestWindow(samples, n / 4, 3 * n / 4, window);
    // The window is given by its start, so 800 samples more reach its middle.
    return quietest ? *quietest + window / 2 : n / 2;
}

}  // namespace auren::WhisperSpanAudio
