#include <gtest/gtest.h>

#include <vector>

#include "AurenAudio/Screen/ScreenDisplayNumbering.hpp"

namespace auren {
namespace ScreenDisplayNumberingTests {

using Displays = std::vector<ScreenDisplay>;

ScreenDisplayCandidate at(std::uint32_t id, double left, double top = 0, bool isMain = false) {
    return {id, {left, top, 1920, 1080}, isMain};
}

TEST(ScreenDisplayNumbering, NewDisplaysAreNumberedLeftToRight) {
    EXPECT_EQ(ScreenDisplayNumbering::number({at(1, 1440, 0, true), at(2, 0), at(3, -1920)}, {}),
              (Displays{{3, 1, false}, {2, 2, false}, {1, 3, true}}));
    // Equal left edges: by top edge, then by id.
    EXPECT_EQ(ScreenDisplayNumbering::number({at(9, 0, 500), at(8, 0, 500), at(7, 0, -500)}, {}),
              (Displays{{7, 1, false}, {8, 2, false}, {9, 3, false}}));
    // A rectangle of negative width has its left edge at its far end.
    EXPECT_EQ(ScreenDisplayNumbering::number({at(1, 100), {2, {1000, 0, -1000, 100}, false}}, {}),
              (Displays{{2, 1, false}, {1, 2, false}}));
}

TEST(ScreenDisplayNumbering, KnownDisplaysKeepTheirNumbers) {
    EXPECT_EQ(ScreenDisplayNumbering::number({at(9, 0), at(5, 100), at(7, 200)}, {{7, 1, true}, {9, 2, false}}),
              (Displays{{7, 1, false}, {9, 2, false}, {5, 3, false}}));
    // Display 9 unplugged: its number is not given again.
    EXPECT_EQ(ScreenDisplayNumbering::number({at(7, 0, 0, true), at(4, 100)},
                                             {{7, 1, false}, {9, 2, false}, {5, 3, false}}),
              (Displays{{7, 1, true}, {4, 4, false}}));
    // A later entry for the same id wins.
    EXPECT_EQ(ScreenDisplayNumbering::number({at(7, 0)}, {{7, 1, false}, {7, 5, false}}), (Displays{{7, 5, false}}));
}

TEST(ScreenDisplayNumbering, NumbersAbove64AreLeftOut) {
    EXPECT_EQ(ScreenDisplayNumbering::number({at(1, 0), at(2, 100), at(3, 200)}, {{50, 63, false}}),
              (Displays{{1, 64, false}}));
}

}  // namespace ScreenDisplayNumberingTests
}  // namespace auren
