/*
 * Checks how a row of controls is fitted into a given width. Controls that do not fit leave from
 * the end, pinned ones stay, and an overflow button then takes the right edge. The tests share one
 * sample row and vary only its available width, so the expected numbers all come from the same
 * sizes.
 */
#include "AurenAppModel/Shell/OverflowRowFit.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace OverflowRowFitTests {

using Item = OverflowRowFit::Item;

// Four controls of 100, 60, 80 and 50 pixels around a stretch, the third
// pinned: 8 pixels apart, the overflow button 30 wide.
OverflowRowFit::Request row(int available) {
    return {.items = {{.width = 100}, {.width = 60}, {.stretch = true}, {.width = 80, .pinned = true}, {.width = 50}},
            .spacing = 8,
            .available = available,
            .overflowWidth = 30};
}

// Keeps only the shown flags, in row order, so a whole fit compares with one list.
std::vector<bool> shown(const OverflowRowFit::Result& result) {
    std::vector<bool> flags;
    for (const OverflowRowFit::Placed& placed : result.items) flags.push_back(placed.shown);
    return flags;
}

TEST(OverflowRowFit, LaterControlsLeaveTheRowFirstAndPinnedOnesStay) {
    // Five items make four gaps, as the stretch counts as an item of no width: 290 + 32 = 322.
    EXPECT_EQ(OverflowRowFit::fullWidth(row(0)), 100 + 60 + 80 + 50 + 4 * 8);
    // Only the pinned 80, one gap and the button's 30 count: 118.
    EXPECT_EQ(OverflowRowFit::leastWidth(row(0)), 80 + 8 + 30);
    struct Case {
        std::string name;
        int available;
        std::vector<bool> shown;
        bool overflow;
    };
    // The button's width and its gap are charged only once something has left. At 302 the first
    // two and the pinned control just fit beside it; at 301 the second goes, which needs 234, and
    // at 233 the first goes too.
    const std::vector<Case> cases = {
        {"all fit exactly", 322, {true, true, true, true, true}, false},
        {"one pixel short: the last goes", 321, {true, true, true, true, false}, true},
        // 100 + 60 + 80 with three spacings (the stretch's too) and the button.
        {"the second still fits", 100 + 60 + 80 + 3 * 8 + 8 + 30, {true, true, true, true, false}, true},
        {"then only the first", 100 + 60 + 80 + 3 * 8 + 8 + 30 - 1, {true, false, true, true, false}, true},
        {"then the pinned one alone", 100 + 80 + 2 * 8 + 8 + 30 - 1, {false, false, true, true, false}, true},
        {"narrower than the pinned one: it stays", 40, {false, false, true, true, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OverflowRowFit::Result fit = OverflowRowFit::fit(row(c.available));
        EXPECT_EQ(shown(fit), c.shown);
        EXPECT_EQ(fit.overflow, c.overflow);
    }
}

TEST(OverflowRowFit, TheStretchTakesWhatIsLeftAndTheButtonSitsAtTheEnd) {
    // All fit with 78 pixels to spare: the stretch gets them.
    OverflowRowFit::Result fit = OverflowRowFit::fit(row(400));
    ASSERT_EQ(fit.items.size(), 5u);
    EXPECT_EQ(fit.items[0], (OverflowRowFit::Placed{.shown = true, .x = 0, .width = 100}));
    EXPECT_EQ(fit.items[1], (OverflowRowFit::Placed{.shown = true, .x = 108, .width = 60}));
    EXPECT_EQ(fit.items[2], (OverflowRowFit::Placed{.shown = true, .x = 176, .width = 78}));
    EXPECT_EQ(fit.items[3], (OverflowRowFit::Placed{.shown = true, .x = 262, .width = 80}));
    EXPECT_EQ(fit.items[4], (OverflowRowFit::Placed{.shown = true, .x = 350, .width = 50}));

    // 310 wide: the last control goes, the button takes the end and the
    // stretch what is left before it.
    fit = OverflowRowFit::fit(row(310));
    EXPECT_TRUE(fit.overflow);
    // The button ends flush with the row: 310 - 30 = 280.
    EXPECT_EQ(fit.overflowX, 280);
    EXPECT_EQ(fit.items[3].x + fit.items[3].width + 8, fit.overflowX);
    // This comes to 8 pixels, so the pinned control runs from 192 to 272 and one gap leads to the
    // button.
    EXPECT_EQ(fit.items[2].width, 310 - 30 - 8 - (100 + 60 + 80 + 3 * 8));
    EXPECT_FALSE(fit.items[4].shown);
}

TEST(OverflowRowFit, AnEmptyRowShowsNothingAndNoButton) {
    // With no items there is nothing to overflow, so neither the button nor its width counts.
    const OverflowRowFit::Result fit = OverflowRowFit::fit({.spacing = 8, .available = 100, .overflowWidth = 30});
    EXPECT_TRUE(fit.items.empty());
    EXPECT_FALSE(fit.overflow);
    EXPECT_EQ(OverflowRowFit::leastWidth({.spacing = 8, .overflowWidth = 30}), 0);
}

}  // namespace OverflowRowFitTests
}  // namespace auren
