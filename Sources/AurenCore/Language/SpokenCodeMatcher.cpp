/*
 * Checks whether spoken words can be read as a given code token, by a backtracking search over the
 * token's elements and the text's pieces. match hands each element to matchSymbol or matchPart,
 * and these call match again for the rest, so a reading counts only when both sides are used up
 * together. Positions that failed are stored under a packed key and not searched twice. The flag s
 * passed along records whether a strong symbol word has been used so far.
 */
#include "AurenCore/Language/SpokenCodeMatcher.hpp"

#include <algorithm>
#include <cassert>

#include "AurenCore/Language/WordFeatures.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpokenCode {

// Keeps its own copy of the language tag. partCharacters_ runs parallel to elements_ and facts_ to
// pieces_; symbols get an empty entry so that the same index works in both. The facts are worked
// out once because the search may visit a piece many times.
Matcher::Matcher(std::vector<Element> elements, std::vector<Piece> pieces, Language language, bool requireStrong)
    : elements_(std::move(elements)),
      pieces_(std::move(pieces)),
      language_(language ? std::optional<std::string>(*language) : std::nullopt),
      words_(symbolWords(language)),
      requireStrong_(requireStrong),
      functionWords_(functionWords(language)) {
    for (const auto& element : elements_) {
        partCharacters_.push_back(element.kind == Element::Kind::part ? Graphemes::split(element.value)
                                                                      : std::vector<std::string>{});
    }
    for (const auto& piece : pieces_) {
        PieceFacts facts;
        if (piece.kind == Piece::Kind::word) {
            facts.lowered = Graphemes::split(Unicode::lowercased(piece.raw));
            facts.functionWord = functionWords_.contains(piece.folded);
            const auto characters = Graphemes::split(piece.raw);
            facts.oneCapital = characters.size() == 1 && Characters::isUppercase(characters.front());
            facts.allCapitals = std::all_of(characters.begin(), characters.end(),
                                            [](const std::string& c) { return Characters::isUppercase(c); });
        }
        facts_.push_back(std::move(facts));
    }
}

// From the top the fields are e from bit 40, p from bit 24, the offset from bit 8, u from bit 1
// and s in bit 0. The offset is stored plus one, so 0 marks a state of match and 1 a state of
// matchPart at its first character. For e = 1, p = 2, o = 0, u = 0 and s true the key is
// 0x10002000101.
std::uint64_t Matcher::key(std::size_t e, std::size_t p, std::optional<std::size_t> o, std::size_t u, bool s) {
    // Tokens have at most 200 characters and words at most 120 pieces, so
    // every field fits its bits with room to spare.
    const std::uint64_t offset = o ? *o + 1 : 0;
    assert(e < (std::uint64_t{1} << 24) && p < (std::uint64_t{1} << 16) && offset < (std::uint64_t{1} << 16) &&
           u < (std::uint64_t{1} << 7) && "a search state's fields fit their bits");
    return (std::uint64_t{e} << 40) | (std::uint64_t{p} << 24) | (offset << 8) | (std::uint64_t{u} << 1) |
           (s ? 1u : 0u);
}

// Only failures need storing, since a success ends the whole search. Returning false lets callers
// record and fail in one statement.
bool Matcher::remember(std::uint64_t failedKey) {
    failed_.insert(failedKey);
    return false;
}

// s belongs to the key because the same position can fail without a strong word and succeed with
// one.
bool Matcher::match(std::size_t e, std::size_t p, bool s) {
    if (e >= elements_.size()) return p >= pieces_.size() && (s || !requireStrong_);
    const std::uint64_t state = key(e, p, std::nullopt, 0, s);
    if (failed_.contains(state)) return false;
    const Element& element = elements_[e];
    const bool found = element.kind == Element::Kind::part ? matchPart(e, p, 0, 0, s) : matchSymbol(element.value, e, p, s);
    return found || remember(state);
}

// A symbol typed in the text leaves s as it is. One marked afterLetter cannot stand for a symbol
// here; matchPart steps over it.
bool Matcher::matchSymbol(const std::string& symbol, std::size_t e, std::size_t p, bool s) {
    // A literal symbol, never strong.
    if (p < pieces_.size() && pieces_[p].kind == Piece::Kind::symbol && pieces_[p].raw == symbol &&
        !pieces_[p].afterLetter && match(e + 1, p + 1, s)) {
        return true;
    }
    // An entry can cover several elements, but only if each of them is this same symbol: one for
    // "--" covers two "-" elements, so k = 2 and e moves on by two while p moves by the number of
    // words. Weak entries match too, without setting s.
    for (const auto& entry : words_) {
        if (entry.symbols.empty() || !entry.symbols.starts_with(symbol)) continue;
        const std::size_t n = entry.words.size();
        const std::size_t k = Graphemes::count(entry.symbols);
        if (p + n > pieces_.size() || e + k > elements_.size()) continue;
        bool said = true;
        for (std::size_t i = 0; i < n && said; ++i) {
            said = pieces_[p + i].kind == Piece::Kind::word && pieces_[p + i].folded == entry.words[i];
        }
        for (std::size_t i = 0; i < k && said; ++i) {
            said = elements_[e + i].kind == Element::Kind::symbol && elements_[e + i].value == symbol;
        }
        if (said && match(e + k, p + n, s || entry.strong)) return true;
    }
    return false;
}

// Matches the part from character o onwards; u counts the chunks of two or more characters used so
// far. For "filename" said as "file" and "name", neither a function word, o goes 0, 4, 8 and u
// goes 0, 1, 2.
bool Matcher::matchPart(std::size_t e, std::size_t p, std::size_t o, std::size_t u, bool s) {
    const std::uint64_t state = key(e, p, o, u, s);
    if (failed_.contains(state)) return false;
    const auto& part = partCharacters_[e];
    const std::size_t n = part.size();

    if (o == n) {
        // A trailing abbreviation period is swallowed.
        if (p < pieces_.size() && pieces_[p].afterLetter && matchPart(e, p + 1, o, u, s)) return true;
        if (match(e + 1, p, s)) return true;
        return remember(state);
    }
    if (p >= pieces_.size()) return remember(state);
    const Piece& piece = pieces_[p];
    const PieceFacts& facts = facts_[p];
    // Steps over a full stop between spelled letters, and only once part of the element has been
    // matched.
    if (piece.afterLetter && o > 0 && matchPart(e, p + 1, o, u, s)) return true;
    if (piece.kind != Piece::Kind::word) return remember(state);

    const auto& w = facts.lowered;
    const std::size_t m = w.size();
    // The piece as a chunk of the part: at most three chunks of two or more
    // characters a part, and a function word only as a spelled capital or as
    // the whole part.
    if ((m < 2 || u < 3) && (!facts.functionWord || facts.oneCapital || (o == 0 && m == n)) && o + m <= n &&
        std::equal(w.begin(), w.end(), part.begin() + static_cast<std::ptrdiff_t>(o)) &&
        matchPart(e, p + 1, o + m, u + (m >= 2 ? 1 : 0), s)) {
        return true;
    }
    // A letter name or a digit word.
    std::optional<std::string> said;
    // A letter name takes precedence: the digit words are looked up only when the piece is not
    // one.
    if (const auto letter = letterName(piece.folded, language())) {
        said = letter->letter;
    } else if (const auto digit = digitWords().find(piece.folded); digit != digitWords().end()) {
        said = digit->second;
    }
    // o is below n here, as the finished part returned earlier, so part[o] exists. One character
    // is used and u stays the same, so spelled letters are not limited in number.
    if (said && part[o] == *said && matchPart(e, p + 1, o + 1, u, s)) return true;
    // "double you": w.
    if (piece.folded == "double" && p + 1 < pieces_.size() &&
        (pieces_[p + 1].folded == "you" || pieces_[p + 1].folded == "u") && part[o] == "w" &&
        matchPart(e, p + 2, o + 1, u, s)) {
        return true;
    }
    // One near word in capitals stands for the whole part ("JASON" for json).
    if (o == 0 && m >= 4 && facts.allCapitals && SpokenWords::editDistance(w, part) < 2 && match(e + 1, p + 1, s)) {
        // "jason" and "json" are one deletion apart, so the distance is 1 and the piece is
        // accepted. The search goes straight to the next element, with no characters left to
        // compare in this part.
        return true;
    }
    return remember(state);
}

// The size limits are checked before the search starts, which keeps the fields of key within their
// bits. Starting at 0, 0 means the token must account for the whole range, not just some words in
// it.
bool says(std::string_view token, std::string_view text, UTF8Range range, Language language, bool strong) {
    if (Graphemes::count(token) > maximumTokenCharacters) return false;
    auto tokenElements = elements(token);
    if (!tokenElements) return false;
    auto wordPieces = pieces(text, range);
    if (wordPieces.size() > maximumPieces) return false;
    Matcher matcher(std::move(*tokenElements), std::move(wordPieces), language, strong);
    return matcher.match(0, 0, false);
}

}  // namespace auren::SpokenCode
