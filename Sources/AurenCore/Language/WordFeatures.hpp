#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether two words could be the same spoken word: listed homophones, close
// in sound and letters, or variant spellings of each other.
namespace auren::SpokenWords {

// What the closeness tests need of one word, computed once: its letters form,
// the characters of that form, its spelling form and the sound key of its
// letters.
struct Features {
    std::string letters;
    std::vector<std::string> characters;
    std::string spelling;
    std::string sound;

    explicit Features(std::string_view word);

    bool operator==(const Features&) const = default;
};

// The Levenshtein distance of two character lists: single-character
// insertions, deletions and substitutions, each costing 1.
std::size_t editDistance(const std::vector<std::string>& s, const std::vector<std::string>& t);

// The words have the same letters, are homophones, or are close in sound and
// letters: equal sound keys, or equal rough keys with at most half the
// letters of the longer word changed. Two words without letters are close.
bool isClose(std::string_view a, std::string_view b, std::optional<std::string_view> language = std::nullopt);

// The first word is a variant form of the second: the same letters, listed
// homophones, or equal sound keys with at most half the letters (at least
// one) changed ("colour" / "color", "night" / "knight").
bool isVariant(const Features& word, const Features& of, std::optional<std::string_view> language = std::nullopt);
bool isVariant(std::string_view word, std::string_view of, std::optional<std::string_view> language = std::nullopt);

}  // namespace auren::SpokenWords
