#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The SHA-256 of edit fingerprints and voice enrolment digests: the project's
// one SHA-256 (AurenCore/Base/SHA256.hpp) under the name these callers use.
namespace auren::FingerprintSHA256 {

// The 32 bytes of the digest of `bytes`.
std::array<std::uint8_t, 32> digest(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits, high nibble first.
std::string hexDigest(std::string_view bytes);

}  // namespace auren::FingerprintSHA256
