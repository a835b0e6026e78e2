#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace auren {

// A picture of a screen: `width` × `height` pixels of 4 bytes each in the
// order blue, green, red, alpha (alpha is not used: screens are opaque), rows
// from the top, each row exactly `width` × 4 bytes.
struct ScreenImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> bgra{};

    // A black picture of that size (alpha 255).
    static ScreenImage black(std::int64_t width, std::int64_t height);

    // At least one pixel, and exactly the bytes its size calls for.
    bool isValid() const noexcept {
        return width > 0 && height > 0 && bgra.size() == static_cast<std::size_t>(width * height * 4);
    }

    const std::uint8_t* pixel(std::int64_t x, std::int64_t y) const noexcept {
        return bgra.data() + (y * width + x) * 4;
    }
    std::uint8_t* pixel(std::int64_t x, std::int64_t y) noexcept { return bgra.data() + (y * width + x) * 4; }

    bool operator==(const ScreenImage&) const = default;
};

}  // namespace auren
