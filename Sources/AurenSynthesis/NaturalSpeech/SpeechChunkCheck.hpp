#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The hear-back check: whether the words heard in a rendered paragraph match
// the text the voice was given, judged word by word. Pure and deterministic.
namespace auren::SpeechChunkCheck {

// Share of the expected words that may be wrong.
inline constexpr double maximumWordErrorRate = 0.15;
// Word errors always allowed, however short the paragraph.
inline constexpr std::int64_t minimumAllowedEdits = 2;
// Largest allowed difference between the numbers of expected and heard words.
inline constexpr std::int64_t maximumLengthDifference = 8;
// Heard words that one word of a respelling may stand for.
inline constexpr std::int64_t maximumWordsPerSpelledWord = 3;

struct Verdict {
    bool passed = false;
    // Word errors divided by the expected words; with none expected, 1 when
    // anything was heard, else 0.
    double wordErrorRate = 0;
    std::int64_t expectedWords = 0;
    std::int64_t heardWords = 0;
    bool operator==(const Verdict&) const = default;
};

// `spellings` are the respellings put into the expected text in place of
// written words; their words cost nothing, heard as nothing or as up to
// three words.
Verdict evaluate(std::string_view expected, std::string_view heard, std::string_view language,
                 const std::vector<std::string>& spellings);

// The words of a text: numbers spelled out in the language, folded by case,
// diacritics and width, split at everything but letters and digits.
std::vector<std::string> words(std::string_view text, std::string_view language);

// The word errors between expected and heard words, an expected word for
// which `free` holds costing nothing.
std::int64_t editDistance(const std::vector<std::string>& expected, const std::vector<std::string>& heard,
                          const std::function<bool(const std::string&)>& free);

}  // namespace auren::SpeechChunkCheck
