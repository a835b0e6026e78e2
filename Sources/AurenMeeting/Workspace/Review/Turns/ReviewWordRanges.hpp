#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Text/TextOffsets.hpp"

namespace auren {

// Where each word of a turn lies in the turn's shown text, and which word a
// text position falls on; positions and ranges in UTF-16 code units.
namespace ReviewWordRanges {

// How far past the previous word's end (plus its own length) a word is
// looked for.
inline constexpr std::size_t slack = 40;

// One range per word, in order: each word (trimmed of white space and line
// breaks) is looked for after the previous word found, within its length
// plus `slack`, first literally and then ignoring case and diacritics. An
// empty word, or one not found there, has no range.
std::vector<std::optional<UTF16Range>> ranges(const std::vector<std::string>& words, const std::string& text);

// The word whose range starts last at or before `position`; the first word
// with a range when none starts there; none when no word has a range.
std::optional<std::size_t> word(std::size_t position, const std::vector<std::optional<UTF16Range>>& ranges);

}  // namespace ReviewWordRanges

}  // namespace auren
