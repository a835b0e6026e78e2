#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AurenCore/Language/SpokenCodeVocabulary.hpp"
#include "AurenCore/Text/TextOffsets.hpp"

namespace auren::SpokenCode {

// One item of dictated text: a strong spoken symbol word or phrase, an
// ordinary word, a run of spelled letters merged into one item, or anything
// that can never be part of a code token.
struct Item {
    enum class Kind { symbol, word, letters, other };

    Kind kind = Kind::other;
    // symbol: the code text it says ("/", "--"); word: the word as dictated,
    // without trailing clause punctuation; letters: the letters, lower case;
    // other: empty.
    std::string value;
    UTF8Range range;       // the words it covers, without trailing clause punctuation
    bool endsClause = false;      // punctuation or a line break followed it, or it is `other`
    bool startsSentence = false;  // the first item of a sentence

    bool operator==(const Item&) const = default;
};

// Punctuation and word shapes that the item and growing-text rules share.
bool isClauseMark(char32_t c);                  // , ; : ! ? . and …
bool isSentenceMark(char32_t c);                // . ! ? and …
bool isInitialism(std::string_view word);       // capitals each with a full stop: "U.S."
bool isSpelledCapital(std::string_view word);   // one capital, its full stop optional: "A", "B."
// The runs of non-white-space characters in `region` of `text`.
std::vector<UTF8Range> wordsIn(std::string_view text, UTF8Range region);

// The symbol runs a path may start with ("/", "./", "~/", "--" ...) and
// those that may stand between two of its words ("/", ".", "_", "/.." ...).
const WordSet& leadingSymbols();  // 11 entries
const WordSet& innerSymbols();    // 9 entries

// The items of the words in `region` of `text`, spelled letters merged.
std::vector<Item> items(std::string_view text, UTF8Range region, Language language);

// Runs of spelled letters ("A B C", "J. S.", "jay kay") merged into one
// `letters` item each. `items` does this as its last step.
std::vector<Item> mergingLetters(const std::vector<Item>& items, std::string_view text, Language language);

// The code token that a run of items spells, or nothing: the empty string for
// no items; nothing for an `other` item or a spoken number word ("twenty")
// that `digitWords` does not map.
std::optional<std::string> token(std::span<const Item> items, std::string_view text, Language language,
                                 const std::unordered_map<std::string, std::string>& digitWords);

// Whether the run's symbol runs are shaped like those of a path: a leading
// run in `leadingSymbols`, the inner ones in `innerSymbols`, and no symbol at
// the end.
bool hasPathSymbols(std::span<const Item> items);

// Whether a proposed token looks like code rather than prose: code symbols
// and letters only, at least one symbol, one letter and one part that is not
// a function word, not a mention ("@team"), every inner "@" between two parts.
bool isCode(std::string_view token, Language language);

}  // namespace auren::SpokenCode
