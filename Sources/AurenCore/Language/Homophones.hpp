#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "AurenCore/Language/SpokenWords.hpp"

// Homophone groups of English and French: the words of one group sound the
// same. Words are lower case with the straight apostrophe and precomposed
// accents; a word may stand in more than one group ("i" is in two English
// groups), and the two tables share words ("son", "a", "cent", ...).
namespace auren::SpokenWords {

const std::vector<WordSet>& englishHomophones();  // 220 groups, 473 words
const std::vector<WordSet>& frenchHomophones();   // 54 groups, 148 words

// True when one group of the selected language's table (English then French
// for both) holds both words, compared as canonical equivalents. Words are
// taken as passed (callers pass `spelling` forms); a word is a homophone of
// itself only when some group holds it.
bool areHomophones(std::string_view a, std::string_view b, std::optional<std::string_view> language = std::nullopt);

}  // namespace auren::SpokenWords
