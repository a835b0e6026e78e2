#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace auren {

// The running 64-bit hash behind a folder stamp: eight bytes at a time
// (integers whole, text in native-order words with its last partial word
// zero-filled), each word mixed in by a multiply-rotate round and the state
// run through a final avalanche. Fed in a fixed order and finished once;
// stamps are only compared within one run of the program.
class FolderStampHasher {
public:
    void feed(std::string_view bytes) noexcept {
        while (bytes.size() >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data(), 8);
            mix(word);
            bytes.remove_prefix(8);
        }
        if (!bytes.empty()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data(), bytes.size());
            mix(word);
        }
    }

    // The low `byteCount` bytes (1 to 8) of `value`.
    void feed(std::uint64_t value, int byteCount) noexcept {
        mix(byteCount >= 8 ? value : value & ((std::uint64_t{1} << (8 * byteCount)) - 1));
    }

    std::int64_t finish() const noexcept {
        std::uint64_t hash = state_;
        hash ^= hash >> 33;
        hash *= 0xC2B2AE3D27D4EB4FULL;
        hash ^= hash >> 29;
        hash *= 0x165667B19E3779F9ULL;
        hash ^= hash >> 32;
        return static_cast<std::int64_t>(hash);
    }

private:
    void mix(std::uint64_t word) noexcept {
        state_ = std::rotl(state_ + word * 0xC2B2AE3D27D4EB4FULL, 31) * 0x9E3779B185EBCA87ULL;
    }

    std::uint64_t state_ = 0x27D4EB2F165667C5ULL;
};

}  // namespace auren
