#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace auren::Base64 {

// Standard base64 (the basic alphabet with "+" and "/"), padded with "=",
// without line breaks.
std::string encode(std::span<const std::uint8_t> bytes);

// Reads exactly what `encode` writes: padded standard base64. Any other
// character, white space and line breaks included, a missing or misplaced
// "=" or stray bits in the last group give no value.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace auren::Base64
