#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren::WordDiff {

// Word-level comparison of two texts that ignores capital letters and the
// punctuation and symbols at the ends of words.
//
// A word is a run of non-space characters whose normal form is not empty. The
// normal form is the run lower-cased character by character (no locale), then
// trimmed at both ends of punctuation (P*) and symbol (S*) characters, in NFC:
// "Hello," and "hello" are the same word, "don't" and "e-mail" stay whole, and
// a lone dash is no word at all.

// A word's place in its text: UTF-8 byte offsets, upper bound exclusive.
struct Range {
    std::size_t lowerBound = 0;
    std::size_t upperBound = 0;

    bool operator==(const Range&) const = default;
};

// One unmatched stretch: the old text as it stood there (empty when words were
// only added) and the new text likewise (empty when words were only removed).
struct Change {
    std::string from;
    std::string to;

    bool operator==(const Change&) const = default;
};

void to_json(nlohmann::json& j, const Change& value);
void fromJSON(const JSONReader& reader, Change& value);

// The indexes of the matched items of each compared list.
struct Matches {
    std::set<std::size_t> a;
    std::set<std::size_t> b;

    bool operator==(const Matches&) const = default;
};

// Lists longer than this on either side are compared by position only.
inline constexpr std::size_t fullComparisonLimit = 2000;

// The words of `text`, in order.
std::vector<Range> words(std::string_view text);

// The normal forms of the words of `text`, in order; never an empty entry.
std::vector<std::string> normalized(std::string_view text);

// A longest common subsequence of `a` and `b`. Among equally long matchings the
// one that gives up the current item of `a` first on a tie is reported.
Matches lcsMatches(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The words of `text` that have no match in `other`, in text order.
std::vector<Range> changedRanges(std::string_view text, std::string_view other);

// How many words changed: the larger of the unmatched counts of both sides.
std::int64_t changedWordCount(std::string_view from, std::string_view to);

// Every unmatched stretch once, in text order, spaces and punctuation included.
std::vector<Change> changes(std::string_view from, std::string_view to);

// "removed “x”; “a” → “b”; added “y”", at most `limit` phrases, then
// "; N more" for the changes left out.
std::string describe(const std::vector<Change>& changes, std::size_t limit);

}  // namespace auren::WordDiff
