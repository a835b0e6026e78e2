#pragma once

#include <string>
#include <string_view>

#include "AurenCore/Language/SpokenCodeVocabulary.hpp"

namespace auren::SpokenCode {

// Whether the text says a strong spoken symbol word or phrase anywhere (its
// letter runs folded): "dot-com" does, "period" alone does not.
bool mayContainCode(std::string_view text, Language language);

// The part of a growing dictated text that can be shown or typed now: a
// trailing run of words that may still become code (symbol words, spelled
// letters and up to three ordinary words between them) is held back together
// with the content word before it; without such a run, trailing spelled
// letters or the last content word are held back. "Let us open slash" ->
// "Let us"; "Hello world" -> "Hello"; "done." comes back whole.
std::string withholdingTrailingRun(std::string_view text, Language language);

}  // namespace auren::SpokenCode
