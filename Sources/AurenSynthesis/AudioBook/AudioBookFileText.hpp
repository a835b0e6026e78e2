#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The rule every title, author and comment passes before it is written into
// an audio book.
namespace auren::AudioBookWriter {

// The budget of every text the writer and the chapter plan write: a chapter
// sample's 16-bit length field.
inline constexpr std::int64_t fileTextBudget = 65535;

// `text` without white space and line breaks at either end, cut to the
// longest run of whole user-perceived characters that fits `maximumBytes`
// of UTF-8 and trimmed again; none when nothing is left.
std::optional<std::string> fileText(const std::optional<std::string>& text, std::int64_t maximumBytes);

}  // namespace auren::AudioBookWriter
