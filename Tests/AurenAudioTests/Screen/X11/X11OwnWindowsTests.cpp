#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AurenAudio/Screen/X11/X11OwnWindows.hpp"

namespace auren {
namespace X11OwnWindowsTests {

TEST(X11OwnWindows, OwnWindowsByProcessOrClass) {
    const struct {
        X11OwnWindows::Identity identity;
        bool own;
    } cases[] = {
        {{42, {"gedit", "Gedit"}}, true},
        {{7, {"murmel", "ca.tavaro.auren.app"}}, true},
        {{std::nullopt, {"ca.tavaro.auren.cli"}}, true},
        {{7, {"gedit", "Gedit"}}, false},
        {{std::nullopt, {}}, false},
        {{0, {}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(X11OwnWindows::isOwn(c.identity, 42), c.own);
}

TEST(X11OwnWindows, BlackOutCoversOnlyTheWindowsPartInsideTheArea) {
    ScreenImage image = ScreenImage::black(10, 4);
    for (std::size_t i = 0; i < image.bgra.size(); ++i) {
        if (i % 4 != 3) image.bgra[i] = 200;
    }
    // The area starts at x 100 of the root window; the window reaches in
    // from the left and is cut at the area's edge.
    X11OwnWindows::blackOut(image, {100, 50, 10, 4}, {{95, 51, 8, 2}, {500, 500, 10, 10}});
    for (std::int64_t y = 0; y < 4; ++y) {
        for (std::int64_t x = 0; x < 10; ++x) {
            const bool covered = x < 3 && (y == 1 || y == 2);
            EXPECT_EQ(image.pixel(x, y)[1], covered ? 0 : 200) << x << "," << y;
            EXPECT_EQ(image.pixel(x, y)[3], 255);
        }
    }
}

}  // namespace X11OwnWindowsTests
}  // namespace auren
