/*
 * Checks picture scaling by area on tiny images whose averages can be worked out by hand. One-row
 * grey pictures go in through `row`, and `blues` reads one channel back, which is enough while the
 * channels are equal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AurenAudio/Screen/AreaScaling.hpp"

namespace auren {
namespace AreaScalingTests {

// A one-row grey picture with these values.
ScreenImage row(const std::vector<std::uint8_t>& values) {
    ScreenImage image = ScreenImage::black(static_cast<std::int64_t>(values.size()), 1);
    // Fills three of each pixel's four bytes and leaves the alpha from `black` alone.
    for (std::size_t i = 0; i < values.size(); ++i) std::fill_n(image.bgra.data() + i * 4, 3, values[i]);
    return image;
}

std::vector<std::uint8_t> blues(const ScreenImage& image) {
    std::vector<std::uint8_t> result;
    for (std::size_t i = 0; i < image.bgra.size(); i += 4) result.push_back(image.bgra[i]);
    return result;
}

// From 3 to 2, each result covers 1.5 pixels: (0 + 90/2) / 1.5 = 30 and (90/2 + 180) / 1.5 = 150.
TEST(AreaScaling, PartlyCoveredPixelsCountByTheirCoveredShare) {
    // 3 → 2: [0, 1.5) and [1.5, 3).
    EXPECT_EQ(blues(*AreaScaling::scaled(row({0, 90, 180}), 2, 1)), (std::vector<std::uint8_t>{30, 150}));
    // 4 → 2: plain pairs.
    EXPECT_EQ(blues(*AreaScaling::scaled(row({10, 20, 200, 100}), 2, 1)), (std::vector<std::uint8_t>{15, 150}));
    // Enlarging repeats pixels.
    EXPECT_EQ(blues(*AreaScaling::scaled(row({10, 200}), 4, 1)), (std::vector<std::uint8_t>{10, 10, 200, 200}));
    // Rows average the same way, channel by channel, alpha opaque.
    ScreenImage tall = ScreenImage::black(1, 2);
    // (0 + 255) / 2 is 127.5 and rounds to 128.
    tall.bgra = {0, 10, 100, 0, 255, 30, 200, 0};
    EXPECT_EQ(AreaScaling::scaled(tall, 1, 1)->bgra, (std::vector<std::uint8_t>{128, 20, 150, 255}));
}

TEST(AreaScaling, RefusesWhatCannotBeScaled) {
    EXPECT_EQ(AreaScaling::scaled(row({1, 2}), 0, 1), std::nullopt);
    EXPECT_EQ(AreaScaling::grey(row({1, 2}), 1, -1), std::nullopt);
    // A 3 × 1 picture needs 12 bytes, but this one holds 8.
    EXPECT_EQ(AreaScaling::grey(ScreenImage{3, 1, std::vector<std::uint8_t>(8)}, 1, 1), std::nullopt);
}

}  // namespace AreaScalingTests
}  // namespace auren
