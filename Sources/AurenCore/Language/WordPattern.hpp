#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Text/UnicodeRegex.hpp"

// The one word pattern of the vocabulary and the model repairs: a run of
// letters and digits, continued by any number of straight (U+0027) or
// typographic (U+2019) apostrophes each followed by another such run.
// Hyphens, underscores, periods and every other character end a word.
namespace auren::WordPattern {

// "[\p{L}\p{N}]+(?:['’][\p{L}\p{N}]+)*", compiled once and shared.
const UnicodeRegex& regex();

// Every match in `text`, left to right, without overlaps.
std::vector<UnicodeRegex::Match> matches(std::string_view text);

// The spelling forms of the words of `text` (lower-cased, typographic
// apostrophes made straight), in order; empty when it has no letter or digit.
std::vector<std::string> words(std::string_view text);

}  // namespace auren::WordPattern
