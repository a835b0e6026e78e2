#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace auren {

// The running 64-bit hash behind a folder stamp (FNV-1a over the bytes fed,
// integers little-endian). Fed in a fixed order and finished once.
class FolderStampHasher {
public:
    void feed(std::string_view bytes) noexcept {
        for (const char c : bytes) feedByte(static_cast<unsigned char>(c));
    }

    void feed(std::uint64_t value, int byteCount) noexcept {
        for (int index = 0; index < byteCount; ++index) feedByte(static_cast<unsigned char>(value >> (8 * index)));
    }

    std::int64_t finish() const noexcept { return static_cast<std::int64_t>(state_); }

private:
    void feedByte(unsigned char byte) noexcept {
        state_ ^= byte;
        state_ *= 0x100000001B3ULL;
    }

    std::uint64_t state_ = 0xCBF29CE484222325ULL;
};

}  // namespace auren
