/*
 * Checks how a word's position in a segment is carried across an edit that replaced one range of
 * words with another, and how the inverse edit carries it back. Ranges include their start and
 * exclude their end.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"

namespace auren {
namespace ReviewWordMoveTests {

TEST(ReviewWordMove, MapsWordPositionsAcrossTheChange) {
    // Words 3 and 4 became the single word 3. Below them, removal leaves an empty range at 3, and
    // longer turns word 2 into words 2 to 4.
    const ReviewWordMove shorter{"S", {3, 5}, {3, 4}};
    const ReviewWordMove removal{"S", {3, 5}, {3, 3}};
    const ReviewWordMove longer{"S", {2, 3}, {2, 5}};
    const struct {
        const char* name;
        ReviewWordMove move;
        WordRef ref;
        ReviewWordMove::Mapped expected;
    } cases[] = {
        {"before the change", shorter, {"S", 2}, {{"S", 2}, false}},
        {"first rewritten word", shorter, {"S", 3}, {{"S", 3}, true}},
        {"a rewritten word past the replacement's last word", shorter, {"S", 4}, {{"S", 3}, true}},
        {"just after the change", shorter, {"S", 5}, {{"S", 4}, false}},
        {"well after the change", shorter, {"S", 9}, {{"S", 8}, false}},
        {"removed: first word", removal, {"S", 3}, {{"S", 3}, true}},
        {"removed: second word", removal, {"S", 4}, {{"S", 3}, true}},
        {"removed: just after", removal, {"S", 5}, {{"S", 3}, false}},
        {"lengthened: the rewritten word keeps its place", longer, {"S", 2}, {{"S", 2}, true}},
        {"lengthened: words after move on", longer, {"S", 3}, {{"S", 5}, false}},
        {"another segment", shorter, {"T", 9}, {{"T", 9}, false}},
        {"another segment inside the range", shorter, {"T", 4}, {{"T", 4}, false}},
    };
    for (const auto& c : cases) {
        const ReviewWordMove before = c.move;
        EXPECT_EQ(c.move.map(c.ref), c.expected) << c.name;
        EXPECT_EQ(c.move, before) << c.name;
    }
}

TEST(ReviewWordMove, InverseExchangesTheRangesAndUndoesTheMove) {
    const ReviewWordMove move{"S", {3, 5}, {3, 4}};
    EXPECT_EQ(move.inverse(), (ReviewWordMove{"S", {3, 4}, {3, 5}}));
    EXPECT_EQ(move.inverse().inverse(), move);
    // A word outside the change comes back to where it was.
    for (std::int64_t word : {0, 2, 5, 9}) {
        const auto there = move.map(WordRef{"S", word});
        EXPECT_EQ(move.inverse().map(there.ref).ref, (WordRef{"S", word})) << word;
    }
}

}  // namespace ReviewWordMoveTests
}  // namespace auren
