#pragma once

#include <string>
#include <string_view>

// Digit runs of a text spelled out as words in English or French, with ICU's
// locale-aware decimal parsing and rule-based spell-out.
namespace auren::SpelledNumbers {

// The text with every digit run replaced by a space, its words and a space:
// "I have 3 apples" -> "I have  three  apples". A run is not preceded by a
// letter or number ("A4" stays), may carry a leading minus and holds digits
// with periods, commas, apostrophes and no-break or thin spaces between them.
// French (a tag beginning with "fr") first joins digit groups ("2 500" ->
// "2500"); every other tag is English. A run the parser cannot read, or that
// the speller can only write with digits, is spelled piece by piece.
std::string spellingOut(std::string_view text, std::string_view language);

}  // namespace auren::SpelledNumbers
