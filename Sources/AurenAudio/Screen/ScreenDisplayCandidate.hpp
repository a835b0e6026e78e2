#pragma once

#include <cstdint>

namespace auren {

// A rectangle in global screen coordinates.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const noexcept { return width < 0 ? x + width : x; }
    double minY() const noexcept { return height < 0 ? y + height : y; }

    bool operator==(const ScreenRect&) const = default;
};

// A display the system offers for capture: its identifier, its rectangle in
// global screen coordinates and whether it is the main display now.
struct ScreenDisplayCandidate {
    std::uint32_t id = 0;
    ScreenRect frame{};
    bool isMain = false;

    bool operator==(const ScreenDisplayCandidate&) const = default;
};

}  // namespace auren
