#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Vocabulary/CorrectionList.hpp"

// The short lists of contextual strings that prime the speech recognizer
// with the user's own words, one for dictation and one for a meeting.
namespace auren::RecognizerVocabulary {

inline constexpr std::size_t maximumStrings = 100;
inline constexpr std::size_t maximumLength = 100;  // characters; longer strings are skipped whole

// The lists in order of precedence, each string collapsed; empty strings,
// strings over 100 characters and repeats of a term key already taken are
// skipped; stops at `limit` strings (none for a limit of 0 or less).
std::vector<std::string> merged(const std::vector<std::vector<std::string>>& lists, std::ptrdiff_t limit);

// The word list's terms, then the corrections' vocabulary for the language.
std::vector<std::string> dictation(const std::vector<std::string>& wordList, const CorrectionList& corrections,
                                   std::optional<std::string_view> language);

// The word list's terms, then people's names, then the corrections'
// vocabulary for any of the meeting's languages (for no particular language
// when it has none).
std::vector<std::string> meeting(const std::vector<std::string>& wordList, const std::vector<std::string>& names,
                                 const CorrectionList& corrections, const std::vector<std::string>& languages);

}  // namespace auren::RecognizerVocabulary
