#pragma once

#include <cstdint>
#include <string_view>

namespace auren {

// Eight ASCII characters as one number, most significant byte first.
constexpr std::uint64_t naturalSpeechSeedOf(std::string_view eight) {
    std::uint64_t value = 0;
    for (const char character : eight) value = (value << 8) | static_cast<unsigned char>(character);
    return value;
}

// The fixed format of natural speech: mono 32-bit float samples at 24 kHz,
// and the seeds of a first take and a retake.
struct NaturalSpeechFormat {
    static constexpr double sampleRate = 24000.0;
    static constexpr std::uint64_t seed = naturalSpeechSeedOf("MURMEL_1");
    static constexpr std::uint64_t retakeSeed = naturalSpeechSeedOf("MURMEL_2");
};

}  // namespace auren
