// Finding the corrections' heard phrases in text, applying them, and the
// vocabulary drawn from their meant texts.

#include <algorithm>
#include <cassert>
#include <unordered_map>
#include <unordered_set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Language/WordPattern.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {

namespace {

// The whole-word expression of the heard phrases, longest first (stable, so
// equal lengths keep list order); absent when it does not compile. Entries
// without a key stand for no phrase and are left out.
std::optional<UnicodeRegex> matcher(const std::vector<Correction>& entries) {
    struct Phrase {
        std::size_t length;
        std::string alternative;
    };
    std::vector<Phrase> phrases;
    for (const auto& entry : entries) {
        // The key decides what takes part, the same test `matches` uses when it fills its map, so
        // an entry that adds an alternative here also has a key there.
        if (!CorrectionList::entryKey(entry)) continue;
        std::string alternative;
        // Each word is escaped on its own and the gaps are rebuilt as `\s+`, so the heard phrase
        // "new york" also matches when the text has two spaces or a line break between the words.
        for (const auto& run : Graphemes::splitAtWhitespace(entry.heard)) {
            if (!alternative.empty()) alternative += "\\s+";
            alternative += UnicodeRegex::escaped(run);
        }
        // The length is counted in characters of the heard phrase, not in bytes of the pattern, so
        // escapes and `\s+` do not affect the order.
        phrases.push_back({Graphemes::count(entry.heard), std::move(alternative)});
    }
    if (phrases.empty()) return std::nullopt;
    // An alternation takes the first alternative that fits at a position. With "new york" ahead of
    // "new york city", the text "new york city" would stop at the shorter phrase.
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const Phrase& a, const Phrase& b) { return a.length > b.length; });
    // The boundaries are look-arounds, so they consume nothing: punctuation stays outside the
    // match and two neighbouring phrases can share one space. Both apostrophes count as part of a
    // word, so the heard phrase "don" is not found in "don't".
    std::string pattern = "(?<![\\p{L}\\p{N}'\u2019])(?:";
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (i > 0) pattern += '|';
        pattern += phrases[i].alternative;
    }
    pattern += ")(?![\\p{L}\\p{N}'\u2019])";
    try {
        return UnicodeRegex(pattern, UnicodeRegex::Options{.caseInsensitive = true});
    } catch (const AurenError&) {
        // Without an expression `matches` finds nothing, and `apply` then hands the text back
        // uncorrected instead of failing.
        return std::nullopt;
    }
}

std::string firstCharacter(std::string_view text) {
    const auto characters = Graphemes::split(Graphemes::prefix(text, 1));
    return characters.empty() ? std::string() : characters.front();
}

// The replacement for `found`: the meant text, its first character
// upper-cased when the found text starts with a capital while the rule's
// heard and meant both start in lower case.
std::string capitalized(std::string_view found, const Correction& rule) {
    const std::string meantFirst = firstCharacter(rule.meant);
    // For heard "teh" and meant "the", the found text "Teh" gives "The". A rule whose heard or
    // meant text starts with a capital has chosen its own case and is used as written. The rest is
    // cut at the byte size of the first character, which may be more than one byte, as in "élan".
    if (Unicode::isUppercaseCharacter(firstCharacter(found)) &&
        Unicode::isLowercaseCharacter(firstCharacter(rule.heard)) && Unicode::isLowercaseCharacter(meantFirst))
        return Unicode::uppercased(meantFirst) + rule.meant.substr(meantFirst.size());
    return rule.meant;
}

}  // namespace

std::vector<CorrectionList::Match> CorrectionList::matches(std::string_view in) const {
    std::vector<Match> result;
    if (entries_.empty()) return result;
    const auto compiled = matcher(entries_);
    if (!compiled) return result;
    // The expression tells where a phrase was found but not which entry it belongs to, so the
    // found text is normalized and looked up by key. The pointers stay valid because `entries_`
    // does not change during this call.
    std::unordered_map<std::string, const Correction*> byKey;
    for (const auto& entry : entries_) {
        // When two entries share a key, the later one replaces the earlier.
        if (auto key = entryKey(entry)) byKey[std::move(*key)] = &entry;
    }
    for (const auto& found : compiled->matches(in)) {
        const auto entry = byKey.find(normalized(found.text()));
        // The engine's case-insensitive comparison and `normalized` are separate rules; a match
        // that they do not agree on is left uncorrected.
        if (entry == byKey.end()) continue;
        result.push_back(Match{found.range(), found.text(), capitalized(found.text(), *entry->second), *entry->second});
    }
    return result;
}

CorrectionList::Applied CorrectionList::applyCounting(std::string_view to) const {
    // All matches are taken from the original text before anything is replaced, so corrections do
    // not chain: with a→b and b→c, "a" becomes "b", not "c".
    const auto found = matches(to);
    if (found.empty()) return Applied{std::string(to), 0};
    const TextOffsets offsets(to);
    std::string text;
    std::size_t previous = 0;
    for (const auto& match : found) {
        const auto bytes = offsets.utf8(match.range);
        if (!bytes) continue;  // matches come from this same text, so never
        assert(bytes->location.value >= previous && "the matches are in text order and never overlap");
        // Copies the untouched text since the last match, then the meant text. In "a teh b" the
        // match covers bytes 2 to 5: "a " and "the" are appended, `previous` becomes 5, and the
        // tail " b" follows after the loop.
        text.append(to.substr(previous, bytes->location.value - previous));
        text += match.meant;
        previous = bytes->end().value;
    }
    text.append(to.substr(previous));
    return Applied{std::move(text), found.size()};
}

std::string CorrectionList::apply(std::string_view to) const { return applyCounting(to).text; }

std::string CorrectionList::applyWithholdingPartialMatch(std::string_view to) const {
    static const UnicodeRegex nonSpaceRuns("\\S+");
    // Words here are runs without white space, punctuation included, so a final "new," does not
    // count as the start of the phrase "new york".
    const auto words = nonSpaceRuns.matches(to);
    std::vector<std::string> lowered;
    lowered.reserve(words.size());
    for (const auto& word : words) lowered.push_back(Unicode::nfc(Unicode::lowercased(word.text())));

    // The largest number of final words that equal the opening words of some key, over all
    // entries.
    std::size_t hold = 0;
    for (const auto& entry : entries_) {
        const auto key = entryKey(entry);
        if (!key) continue;
        std::vector<std::string> keyWords;
        for (std::size_t start = 0;;) {
            const auto space = key->find(' ', start);
            // At the last word `space` is npos, and the oversized length makes `substr` take the
            // rest of the key.
            keyWords.push_back(key->substr(start, space - start));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        // A one-word phrase has no unfinished form: it is either there or not.
        if (keyWords.size() < 2) continue;
        // Tries the longest ending first and stops at `hold`, since a shorter one would change
        // nothing. The limit of one word less than the key leaves finished phrases alone. For the
        // key "new york city", the text "in new york" matches at i = 2, so both words are held and
        // "in" is returned.
        for (std::size_t i = std::min(lowered.size(), keyWords.size() - 1); i > hold; --i) {
            if (std::equal(lowered.end() - static_cast<std::ptrdiff_t>(i), lowered.end(), keyWords.begin())) {
                hold = i;
                break;
            }
        }
    }
    if (hold == 0) return apply(to);
    // `hold` is at least 1 here and at most the number of words, so the index is in range.
    const auto& firstHeld = words[words.size() - hold];
    // The cut comes before the corrections, so a shorter rule cannot rewrite words that may still
    // grow into a longer phrase.
    return apply(Unicode::trimmedSpacesAndTabs(to.substr(0, firstHeld.utf8Range().location.value)));
}

std::vector<std::string> CorrectionList::vocabulary(const std::function<bool(const std::string&)>& keeping) const {
    struct Group {
        std::string written;
        bool hasCapital = false;
    };
    // Groups keep the order in which their words first appear; the map holds positions in this
    // vector, which stay right because groups are only appended or overwritten in place.
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> indexByLowercased;
    const auto holdsCapital = [](const std::string& word) {
        const auto characters = Graphemes::split(word);
        // A capital anywhere counts, so "iPhone" is preferred to "iphone".
        return std::any_of(characters.begin(), characters.end(),
                           [](const std::string& c) { return Unicode::isUppercaseCharacter(c); });
    };
    for (const auto& entry : entries_) {
        for (const auto& match : WordPattern::matches(entry.meant)) {
            const std::string& word = match.text();
            if (!keeping(word)) continue;
            const std::string lowered = Unicode::nfc(Unicode::lowercased(word));
            // `emplace` leaves an existing slot alone. For a new word it records the position that
            // the `push_back` below fills, so the two must stay together.
            const auto [slot, inserted] = indexByLowercased.emplace(lowered, groups.size());
            if (inserted) {
                groups.push_back(Group{word, holdsCapital(word)});
            } else if (!groups[slot->second].hasCapital && holdsCapital(word)) {
                // The first spelling with a capital replaces one without and is then kept:
                // "paris", "Paris", "PARIS" yields "Paris" at the place of "paris".
                groups[slot->second] = Group{word, true};
            }
        }
    }
    std::vector<std::string> result;
    result.reserve(groups.size());
    for (auto& group : groups) result.push_back(std::move(group.written));
    return result;
}

std::vector<std::string> CorrectionList::vocabulary(std::optional<std::string_view> language) const {
    return vocabulary([&](const std::string& word) { return SpokenWords::isContent(word, language); });
}

std::vector<std::string> CorrectionList::vocabularyForLanguages(const std::vector<std::string>& languages) const {
    // `any_of` over no languages is false and would drop every word, so an empty list asks without
    // a language instead.
    if (languages.empty()) return vocabulary(std::nullopt);
    return vocabulary([&](const std::string& word) {
        return std::any_of(languages.begin(), languages.end(),
                           [&](const std::string& language) { return SpokenWords::isContent(word, language); });
    });
}

}  // namespace auren
