#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

namespace auren::EchoMaskFrames {

// The raw frame classes: silence, echo, local speech.
constexpr std::uint8_t S = 0;
constexpr std::uint8_t E = 1;
constexpr std::uint8_t L = 2;

// A mask under construction: every frame silence at 0 dB until set.
struct Frames {
    std::vector<std::uint8_t> classes;
    std::vector<std::int8_t> levels;

    explicit Frames(std::size_t count) : classes(count, S), levels(count, 0) {}

    // Frames first … last (inclusive) get the class and the level in decibels.
    Frames& set(std::int64_t first, std::int64_t last, std::uint8_t raw, double db = 0) {
        for (std::int64_t f = first; f <= last; ++f) {
            classes[static_cast<std::size_t>(f)] = raw;
            levels[static_cast<std::size_t>(f)] = static_cast<std::int8_t>(std::lround(db * 2));
        }
        return *this;
    }

    AcousticEchoMask mask() const {
        auto made = AcousticEchoMask::make(classes, levels);
        EXPECT_TRUE(made.has_value());
        return made.value_or(AcousticEchoMask{});
    }
};

// A mask of `count` frames: echo at 0 dB for frames centred before
// `seconds`, silence at -50 dB after.
inline AcousticEchoMask echoBefore(double seconds, std::size_t count = 700) {
    Frames frames(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool echo = AcousticEchoMask::centre(static_cast<std::int64_t>(i)) < seconds;
        frames.classes[i] = echo ? E : S;
        frames.levels[i] = static_cast<std::int8_t>(echo ? 0 : -100);
    }
    return frames.mask();
}

}  // namespace auren::EchoMaskFrames
