#pragma once

#include <optional>
#include <string>
#include <string_view>

// Hesitation words ("um", "uh", "euh", "bah") in dictated English and French
// text: removed, with the punctuation, spacing and capitals around each
// removal repaired. A language tag is reduced to its leading letters,
// lower-cased ("en-US" -> "en"); a language other than "en" or "fr" has no
// fillers. Pure functions over tables built once.
namespace auren::FillerWords {

// The text without fillers; unchanged when the language has none.
// "Um, so we go." -> "So we go.", "I think, um, we go." -> "I think we go.".
std::string remove(std::string_view text, std::string_view language);

// `remove` of a growing text, then trailing white space trimmed and one final
// comma dropped (white space before that comma stays): the comma may still be
// followed by a filler.
std::string removeWithholdingTrailingComma(std::string_view text, std::string_view language);

// Whether the whole word is a filler in the tag's language; with no tag, in
// English or in French.
bool isFiller(std::string_view word, std::optional<std::string_view> language = std::nullopt);

// The fillers shown in the settings: "um, uh, ah, erm, hmm" for "en", "euh,
// heu, hum, hmm, bah" for "fr"; nothing for another language.
std::optional<std::string> examples(std::string_view language);

}  // namespace auren::FillerWords
