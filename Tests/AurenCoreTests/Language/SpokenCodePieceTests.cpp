/*
 * Checks how text is cut into the smallest pieces, namely words, symbols and other marks, and when
 * a period counts as closing a spelled capital. One test compares whole piece lists in string
 * form; the other looks at byte ranges when only a slice of a text is cut.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Language/SpokenCodePiece.hpp"

namespace auren {
namespace SpokenCodePieceTests {

using nlohmann::json;

using SpokenCode::Piece;

// "word:J" "symbol:." and a trailing "!" for a period that closes a capital.
std::vector<std::string> described(const std::vector<Piece>& pieces) {
    std::vector<std::string> result;
    for (const auto& piece : pieces) {
        const char* kind = piece.kind == Piece::Kind::word ? "word:" : piece.kind == Piece::Kind::symbol ? "symbol:" : "other:";
        result.push_back(kind + (piece.kind == Piece::Kind::word ? piece.folded : piece.raw) +
                         (piece.afterLetter ? "!" : ""));
    }
    return result;
}

// A period is marked when it directly follows a single capital and what comes next does not
// contradict a spelling. "A.b" and "AB. x" therefore leave it unmarked, while spaces between the
// letters make no difference.
TEST(SpokenCodePiece, PeriodsOfSpelledCapitals) {
    const std::vector<std::string> json{"word:j", "symbol:.!", "word:s", "symbol:.!", "word:o", "symbol:.!", "word:n",
                                        "symbol:.!"};
    EXPECT_EQ(described(SpokenCode::pieces("J.S.O.N.")), json);
    EXPECT_EQ(described(SpokenCode::pieces("J. S. O. N.")), json);
    EXPECT_EQ(described(SpokenCode::pieces("A.b")), (std::vector<std::string>{"word:a", "symbol:.", "word:b"}));
    EXPECT_EQ(described(SpokenCode::pieces("AB. x")), (std::vector<std::string>{"word:ab", "symbol:.", "word:x"}));
    EXPECT_EQ(described(SpokenCode::pieces("A .")), (std::vector<std::string>{"word:a", "symbol:."}))
        << "a period after a space closes nothing";
    EXPECT_EQ(described(SpokenCode::pieces("\u00c9tape, (x)")),
              (std::vector<std::string>{"word:etape", "other:,", "other:(", "word:x", "other:)"}));
}

// Ranges stay relative to the full text, so the slice at byte 4 yields pieces at 4 and 5, not 0
// and 1. The two texts have the same slice "J." and differ only after it, which flips the flag.
TEST(SpokenCodePiece, SliceKeepsItsPlaceAndLooksPastItsEnd) {
    const std::string text = "say J.S now";
    // The slice "J." ends at the period; the text beyond it decides.
    const auto pieces = SpokenCode::pieces(text, UTF8Range{UTF8Offset{4}, 2});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].range, (UTF8Range{UTF8Offset{4}, 1}));
    EXPECT_EQ(pieces[1].range, (UTF8Range{UTF8Offset{5}, 1}));
    EXPECT_FALSE(pieces[1].afterLetter) << "S is not followed by its own period";
    EXPECT_TRUE(SpokenCode::pieces("say J.S. now", UTF8Range{UTF8Offset{4}, 2})[1].afterLetter);
}

}  // namespace SpokenCodePieceTests
}  // namespace auren
