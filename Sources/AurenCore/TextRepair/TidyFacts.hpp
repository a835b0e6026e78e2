#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// The facts of a dictated text that a tidied copy must keep, in their order:
// names, numbers, weekdays and months (dates are their numbers, weekdays and
// months). A model that swaps two days or turns one number into another
// changes a word or two, which the word counts of the tidier's guard let
// through; these checks do not.
//
// - A name is a word the original writes with a capital in the middle of a
//   sentence (not after . ! ? … : ; or a line break, nor first), the pronoun
//   "I" aside. In either text such a word counts only where it has a capital
//   ("May" the month, not "may" the verb).
// - A number is a run of digits, its groups of three after a comma, a full
//   stop or a no-break space joined ("2,500" and "2 500" are 2500), leading
//   zeros dropped; any other separator parts it ("10:30", "3,5" are two).
//   A number word from two up in English or French ("three", "trois")
//   counts, as its value, only where the other text writes that value in
//   digits: "three" may become "3" and back, while number words the two
//   texts share are left to the word counts ("one", "un" and "une" are
//   articles as often as numbers and never count).
// - Weekdays and months in English and French, in any case and with or
//   without their accents ("fevrier"); "may" and "march" only as names.
//
// A fact that repeats the one before it within four words is a repeat, not a
// fact of its own: a tidy may drop "Friday, Friday".
namespace TidyFacts {

// The lower-cased words of `text` it writes as names.
std::set<std::string> names(std::string_view text);

// One fact: its value (the lower-cased word, "fevrier" for "février", a
// number's digits) and what wrote it.
struct Fact {
    std::string value;
    enum class Kind { word, digits, numberWord } kind = Kind::word;
    bool operator==(const Fact&) const = default;
};

// The facts of `text` in order, with `names` the names that count.
std::vector<Fact> facts(std::string_view text, const std::set<std::string>& names);

// Nothing when `edited` holds the facts of `original` in the same order and
// no other; else the tidier's reason for refusing it: "the model added
// words that were not said" when it holds a fact the original does not (a
// day or a number changed), else "the model left out too many words" when a
// fact of the original is missing, else (the order changed) the first.
std::optional<std::string> refusal(std::string_view original, std::string_view edited);

}  // namespace TidyFacts

}  // namespace auren
