#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Text/TextOffsets.hpp"

namespace auren::SpokenCode {

// One piece of dictated words: a code symbol character, a run of letters and
// numbers, or any other single character.
struct Piece {
    enum class Kind { symbol, word, other };

    Kind kind = Kind::other;
    std::string folded;  // a word folded (no case, no accents); empty for the other kinds
    std::string raw;     // exactly as written
    UTF8Range range;     // where `raw` stands in the whole text
    // A period that closes a spelled capital letter (the periods of "J. S.
    // O. N."): it belongs to the letter and is never the symbol ".".
    bool afterLetter = false;

    bool operator==(const Piece&) const = default;
};

// The pieces of the words in `range` of `text`. Whether a period closes a
// spelled capital may depend on the text after the range.
std::vector<Piece> pieces(std::string_view text, UTF8Range range);
inline std::vector<Piece> pieces(std::string_view text) {
    return pieces(text, UTF8Range{UTF8Offset{0}, text.size()});
}

}  // namespace auren::SpokenCode
