#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AurenCore/Language/SpokenCodePiece.hpp"
#include "AurenCore/Language/SpokenCodeVocabulary.hpp"
#include "AurenCore/Text/TextOffsets.hpp"

namespace auren::SpokenCode {

// Longer tokens and word stretches of more pieces are never matched.
inline constexpr std::size_t maximumTokenCharacters = 200;
inline constexpr std::size_t maximumPieces = 120;

// Decides whether dictated words say a code token: a depth-first search over
// (element, piece, offset in the part, chunks used, strong word seen) that
// remembers every state known to fail, so none is explored twice. Made for
// one check and dropped after it.
class Matcher {
public:
    Matcher(std::vector<Element> elements, std::vector<Piece> pieces, Language language, bool requireStrong);

    // Whether the elements from `element` on are said by the pieces from
    // `piece` on; `strongSeen` carries whether a strong symbol word was used.
    bool match(std::size_t element, std::size_t piece, bool strongSeen);

    // How many states the search found to fail.
    std::size_t failedStates() const { return failed_.size(); }

private:
    struct PieceFacts {
        std::vector<std::string> lowered;  // the raw text's characters, lower-cased, accents kept
        bool functionWord = false;
        bool oneCapital = false;  // the raw text is one upper-case character
        bool allCapitals = false;
    };

    bool matchSymbol(const std::string& symbol, std::size_t e, std::size_t p, bool s);
    bool matchPart(std::size_t e, std::size_t p, std::size_t o, std::size_t u, bool s);
    bool remember(std::uint64_t key);
    static std::uint64_t key(std::size_t e, std::size_t p, std::optional<std::size_t> o, std::size_t u, bool s);

    std::vector<Element> elements_;
    std::vector<std::vector<std::string>> partCharacters_;
    std::vector<Piece> pieces_;
    std::vector<PieceFacts> facts_;
    Language language() const { return language_ ? Language(*language_) : std::nullopt; }

    std::optional<std::string> language_;
    const std::vector<SymbolWord>& words_;
    bool requireStrong_;
    const WordSet& functionWords_;
    std::unordered_set<std::uint64_t> failed_;
};

// Whether the words in `range` of `text` say `token`, with at least one
// strong symbol word when `strong` is set: "main dot swift" says
// "main.swift" (strong), "main period swift" only without the requirement,
// "J. S. O. N." says "json", "double you" three times "www".
bool says(std::string_view token, std::string_view text, UTF8Range range, Language language, bool strong);
inline bool says(std::string_view token, std::string_view words, Language language, bool strong) {
    return says(token, words, UTF8Range{UTF8Offset{0}, words.size()}, language, strong);
}

}  // namespace auren::SpokenCode
