#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text files of any of the Unicode encodings as the readers take them.
namespace auren::DocumentText {

// Decodes bytes as text: a byte-order mark selects UTF-8, UTF-16 or UTF-32
// (big- or little-endian; the mark itself is dropped), otherwise the bytes
// must be UTF-8. Carriage-return line ends, alone or before a line feed,
// become line feeds. Nothing when the bytes do not decode (ill-formed
// sequences, unpaired surrogates, a truncated code unit).
std::optional<std::string> decode(std::string_view bytes);

}  // namespace auren::DocumentText
