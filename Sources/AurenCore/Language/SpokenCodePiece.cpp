#include "AurenCore/Language/SpokenCodePiece.hpp"

#include "AurenCore/Language/SpokenCodeVocabulary.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"

namespace auren::SpokenCode {

namespace {

// The character that starts at byte `at` of `text`. Only a short stretch is
// handed to the break iterator: one character is all that is asked for.
std::string characterAt(std::string_view text, std::size_t at) {
    constexpr std::size_t window = 64;
    return Graphemes::prefix(text.substr(at, window), 1);
}

// Whether the period at `period` closes the spelled capital before it: what
// follows it in the whole text is nothing, white space, or another capital
// with its period.
bool closesSpelledCapital(std::string_view text, std::size_t period) {
    const std::size_t next = period + 1;
    if (next >= text.size()) return true;
    const std::string following = characterAt(text, next);
    if (Characters::isWhitespace(following)) return true;
    if (!Characters::isUppercase(following) || !Characters::isLetter(following)) return false;
    return characterAt(text, next + following.size()) == ".";
}

}  // namespace

std::vector<Piece> pieces(std::string_view text, UTF8Range range) {
    std::vector<Piece> result;
    const auto characters = Graphemes::split(text.substr(range.location.value, range.length));
    bool afterSpace = true;
    std::size_t offset = range.location.value;
    for (std::size_t k = 0; k < characters.size();) {
        const std::string& character = characters[k];
        if (Characters::isWhitespace(character)) {
            afterSpace = true;
            offset += character.size();
            ++k;
            continue;
        }
        Piece piece;
        if (Characters::isLetterOrNumber(character)) {
            while (k < characters.size() && Characters::isLetterOrNumber(characters[k])) piece.raw += characters[k++];
            piece.kind = Piece::Kind::word;
            piece.folded = fold(piece.raw);
        } else {
            piece.kind = isSymbol(character) ? Piece::Kind::symbol : Piece::Kind::other;
            piece.raw = character;
            ++k;
            if (character == "." && !afterSpace && !result.empty()) {
                const Piece& before = result.back();
                const auto letters = Graphemes::split(before.raw);
                piece.afterLetter = before.kind == Piece::Kind::word && letters.size() == 1 &&
                                    Characters::isUppercase(letters.front()) && closesSpelledCapital(text, offset);
            }
        }
        piece.range = UTF8Range{UTF8Offset{offset}, piece.raw.size()};
        offset += piece.raw.size();
        afterSpace = false;
        result.push_back(std::move(piece));
    }
    return result;
}

}  // namespace auren::SpokenCode
