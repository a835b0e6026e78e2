/*
 * Lays out a one-line row in two passes: the first settles which items show, the second gives
 * those their x and width. Both passes and the two width queries measure with rowWidth, so they
 * agree on spacing. A stretch counts as 0 wide there, yet still takes a gap beside its neighbours.
 */
#include "AurenAppModel/Shell/OverflowRowFit.hpp"

#include <algorithm>
#include <cstddef>

namespace auren {

namespace {

// The width `shown` items take side by side.
int rowWidth(const OverflowRowFit::Request& request, const std::vector<bool>& shown) {
    int width = 0;
    int count = 0;
    for (std::size_t index = 0; index < request.items.size(); ++index) {
        if (!shown[index]) continue;
        const OverflowRowFit::Item& item = request.items[index];
        // Spacing goes before every counted item but the first, and a negative width counts as 0.
        width += (item.stretch ? 0 : std::max(item.width, 0)) + (count++ > 0 ? request.spacing : 0);
    }
    return width;
}

}  // namespace

int OverflowRowFit::fullWidth(const Request& request) {
    return rowWidth(request, std::vector<bool>(request.items.size(), true));
}

int OverflowRowFit::leastWidth(const Request& request) {
    std::vector<bool> kept(request.items.size());
    bool any = false;
    for (std::size_t index = 0; index < request.items.size(); ++index) {
        kept[index] = request.items[index].pinned && !request.items[index].stretch;
        any = any || kept[index];
    }
    const int pinned = rowWidth(request, kept);
    // A row that fits whole needs no overflow button, so its full width caps the result.
    return std::min(fullWidth(request), pinned + (any ? request.spacing : 0) + request.overflowWidth);
}

OverflowRowFit::Result OverflowRowFit::fit(const Request& request) {
    const std::size_t count = request.items.size();
    std::vector<bool> shown(count, true);
    Result result;
    int room = request.available;
    if (fullWidth(request) > request.available) {
        result.overflow = true;
        // The button and the gap before it are set aside first. With widths 50, 60 and 40, spacing
        // 10, a button of 20 and 150 available, the full width is 170, so room is 120: the first
        // two take exactly 120 and the third is left out.
        room = request.available - request.overflowWidth - request.spacing;
        // The pinned items and the stretch stay; the others in order, while
        // they fit, and none after the first that does not.
        for (std::size_t index = 0; index < count; ++index) {
            shown[index] = request.items[index].pinned || request.items[index].stretch;
        }
        for (std::size_t index = 0; index < count; ++index) {
            if (shown[index]) continue;
            shown[index] = true;
            // Measured with the candidate switched on, so its gap counts too; one that is too wide
            // is switched off again below.
            if (rowWidth(request, shown) <= room) continue;
            shown[index] = false;
            break;
        }
    }
    // The first stretch takes what is left.
    int spare = std::max(room - rowWidth(request, shown), 0);
    int x = 0;
    bool first = true;
    for (std::size_t index = 0; index < count; ++index) {
        Placed placed;
        if (shown[index]) {
            const Item& item = request.items[index];
            if (!first) x += request.spacing;
            first = false;
            placed = {.shown = true, .x = x, .width = item.stretch ? spare : std::max(item.width, 0)};
            // A later stretch still shows, but with width 0.
            if (item.stretch) spare = 0;
            x += placed.width;
        }
        // Hidden items are added as well, with zeros, which keeps result indexes equal to request
        // indexes.
        result.items.push_back(placed);
    }
    // Normally flush with the row's end, 130 in the example above; shown items that reach further
    // push it right so it does not cover them.
    if (result.overflow) result.overflowX = std::max(request.available - request.overflowWidth, x);
    return result;
}

}  // namespace auren
