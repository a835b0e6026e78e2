#pragma once

#include <span>

namespace auren {

// The two filters every synthesised buffer goes through, in place, at the
// engine's 24 kHz: rumble removal, then de-essing.
struct SynthesisFilters {
    static constexpr double sampleRate = 24000.0;
    static constexpr double rumbleCutoff = 80.0;
    static constexpr double shelfCorner = 6000.0;
    static constexpr double shelfGainDecibels = -3.0;

    // A first-order RC high-pass at the rumble cut-off. The first sample stays
    // as it is; the filter's previous output starts at 0. Fewer than two
    // samples are left as they are.
    static void removeRumble(std::span<float> samples);

    // An Audio EQ Cookbook high-shelf biquad (slope 1) at the corner and gain
    // above, normalised by a0, in transposed direct form II from a zero
    // state. Fewer than three samples are left as they are.
    static void deEss(std::span<float> samples);

    static void apply(std::span<float> samples) {
        removeRumble(samples);
        deEss(samples);
    }
};

}  // namespace auren
