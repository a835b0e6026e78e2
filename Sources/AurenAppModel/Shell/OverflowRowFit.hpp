#pragma once

#include <vector>

namespace auren {

// Which controls of a one-line row show at a given width, and where: the
// controls in order while they fit, each at its own width and `spacing`
// apart; when not all of them fit, an overflow button at the row's end
// takes the ones that do not, the later ones first, except the pinned
// ones, which always stay on the row. A stretch item (no width of its own)
// takes the width the shown controls leave.
struct OverflowRowFit {
    struct Item {
        int width = 0;
        bool pinned = false;
        bool stretch = false;

        bool operator==(const Item&) const = default;
    };
    struct Request {
        std::vector<Item> items;
        int spacing = 0;
        int available = 0;      // the row's width
        int overflowWidth = 0;  // the overflow button's

        bool operator==(const Request&) const = default;
    };
    struct Placed {
        bool shown = false;
        int x = 0;
        int width = 0;  // the item's own, or what a stretch gets

        bool operator==(const Placed&) const = default;
    };
    struct Result {
        std::vector<Placed> items;  // one per item of the request, in order
        bool overflow = false;      // some item is left to the overflow button
        int overflowX = 0;

        bool operator==(const Result&) const = default;
    };

    static Result fit(const Request& request);
    // The width the row takes with every item shown.
    static int fullWidth(const Request& request);
    // The least width that still shows the pinned items beside the overflow
    // button.
    static int leastWidth(const Request& request);
};

}  // namespace auren
