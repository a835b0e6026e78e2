/*
 * Gets a digest as hexadecimal text from the shared SHA256 and, for callers wanting raw bytes,
 * packs each pair of digits into one byte.
 */
#include "AurenSpeakers/Edits/FingerprintSHA256.hpp"

#include "AurenCore/Base/SHA256.hpp"

namespace auren::FingerprintSHA256 {

namespace {

// Holds for 0-9 and lower-case a-f only: 'f' gives 15.
int fingerprintNibbleValue(char digit) { return digit <= '9' ? digit - '0' : digit - 'a' + 10; }

}  // namespace

std::array<std::uint8_t, 32> digest(std::string_view bytes) {
    const std::string hex = hexDigest(bytes);
    std::array<std::uint8_t, 32> result{};
    // Digits 2i and 2i+1 make byte i: "3f" gives 3 * 16 + 15 = 63.
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<std::uint8_t>(fingerprintNibbleValue(hex[2 * i]) * 16 +
                                              fingerprintNibbleValue(hex[2 * i + 1]));
    return result;
}

std::string hexDigest(std::string_view bytes) { return SHA256::hex(bytes); }

}  // namespace auren::FingerprintSHA256
