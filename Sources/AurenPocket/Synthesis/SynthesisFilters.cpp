/*
 * Filters a whole buffer in place with two recursive passes. Both start from fresh state on each
 * call, so a signal has to be passed in one piece.
 */
#include "AurenPocket/Synthesis/SynthesisFilters.hpp"

#include <cmath>
#include <numbers>

namespace auren {

void SynthesisFilters::removeRumble(std::span<float> samples) {
    if (samples.size() < 2) return;
    const float rc = static_cast<float>(1.0 / (2.0 * std::numbers::pi * rumbleCutoff));
    const float step = static_cast<float>(1.0 / sampleRate);
    // About 0.979 at 80 Hz and 24 kHz. A constant input gives 0 from the second sample on, as its
    // differences are 0.
    const float alpha = rc / (rc + step);
    float previousInput = samples[0];
    float previousOutput = 0.0f;
    for (std::size_t index = 1; index < samples.size(); ++index) {
        // The input is saved before its slot is overwritten, because the next step needs the
        // unfiltered value.
        const float input = samples[index];
        const float output = alpha * (previousOutput + input - previousInput);
        previousInput = input;
        previousOutput = output;
        samples[index] = output;
    }
}

void SynthesisFilters::deEss(std::span<float> samples) {
    if (samples.size() < 3) return;
    // Dividing by 40 rather than 20 gives the square root of the shelf's gain: -3 dB yields about
    // 0.841, whose square, 0.708, is the gain at the top of the band.
    const double amplitude = std::pow(10.0, shelfGainDecibels / 40.0);
    const double omega = 2.0 * std::numbers::pi * shelfCorner / sampleRate;
    const double cosine = std::cos(omega);
    // For slope 1 the cookbook's alpha is sin(omega) / sqrt(2). Here omega is a quarter turn, so
    // alpha is about 0.707.
    const double alpha = std::sin(omega) / 1.414;
    const double root = 2.0 * std::sqrt(amplitude) * alpha;
    const double a0 = (amplitude + 1) - (amplitude - 1) * cosine + root;
    const float b0 = static_cast<float>(amplitude * ((amplitude + 1) + (amplitude - 1) * cosine + root) / a0);
    const float b1 = static_cast<float>(-2 * amplitude * ((amplitude - 1) + (amplitude + 1) * cosine) / a0);
    const float b2 = static_cast<float>(amplitude * ((amplitude + 1) + (amplitude - 1) * cosine - root) / a0);
    const float a1 = static_cast<float>(2 * ((amplitude - 1) - (amplitude + 1) * cosine) / a0);
    const float a2 = static_cast<float>(((amplitude + 1) - (amplitude - 1) * cosine - root) / a0);
    float state1 = 0.0f;
    float state2 = 0.0f;
    for (float& sample : samples) {
        const float input = sample;
        const float output = b0 * input + state1;
        // state1 must be updated first, as it takes state2 from the previous sample.
        state1 = b1 * input - a1 * output + state2;
        state2 = b2 * input - a2 * output;
        sample = output;
    }
}

}  // namespace auren
