#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text files of any of the Unicode encodings as the readers take them.
namespace auren::DocumentText {

// Decodes bytes as text. A byte-order mark selects UTF-8, UTF-16 or UTF-32
// (big- or little-endian; the mark itself is dropped), and what follows it
// is always taken, with U+FFFD for each ill-formed sequence, unpaired
// surrogate or truncated code unit. Without a mark the bytes must be
// well-formed UTF-8, else nothing. Carriage-return line ends, alone or
// before a line feed, become line feeds.
std::optional<std::string> decode(std::string_view bytes);

}  // namespace auren::DocumentText
