#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace auren {

// Tests on eight bytes of JSON text at a time, read as one word whose lowest
// byte is the first of them (where the machine is little-endian).
struct JSONByteWords {
    static constexpr bool wordsAtATime = std::endian::native == std::endian::little;
    static constexpr std::uint64_t eachByte = 0x0101010101010101ULL;
    static constexpr std::uint64_t highBits = 0x8080808080808080ULL;

    static std::uint64_t word(const char* p) noexcept {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, p, sizeof bytes);
        return bytes;
    }
    // The high bit of each zero byte; bytes above the first zero may be
    // flagged too.
    static std::uint64_t zeroBytes(std::uint64_t bytes) noexcept { return (bytes - eachByte) & ~bytes & highBits; }
    // The same of the bytes that end a plain run of a string: a control
    // character, a quote, a backslash or a byte with its high bit set.
    static std::uint64_t stringStopBytes(std::uint64_t bytes) noexcept {
        const std::uint64_t below = (bytes - eachByte * 0x20) & ~bytes & highBits;  // a control character
        return zeroBytes(bytes ^ (eachByte * '"')) | zeroBytes(bytes ^ (eachByte * '\\')) | below |
               (bytes & highBits);
    }
};

}  // namespace auren
