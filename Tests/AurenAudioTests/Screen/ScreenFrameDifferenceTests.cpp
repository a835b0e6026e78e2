#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "AurenAudio/Screen/ScreenFrameDifference.hpp"

namespace auren {
namespace ScreenFrameDifferenceTests {

namespace Difference = ScreenFrameDifference;

ScreenFingerprint plain(std::uint8_t value = 100) { return ScreenFingerprint(14400, value); }

// `base` with the first `pixels` pixels of each of the first `tiles` tiles
// (in tile-number order) raised by `delta`.
ScreenFingerprint changed(int tiles, int pixels, int delta = 40, ScreenFingerprint base = plain(),
                          int firstTile = 0) {
    for (int tile = firstTile; tile < firstTile + tiles; ++tile) {
        const int row = tile / 16;
        const int column = tile % 16;
        for (int p = 0; p < pixels; ++p) {
            const int x = column * 10 + p % 10;
            const int y = row * 10 + p / 10;
            auto& value = base[static_cast<std::size_t>(y * 160 + x)];
            value = static_cast<std::uint8_t>(value + delta);
        }
    }
    return base;
}

int count(const std::optional<Difference::Tiles>& tiles) {
    int n = 0;
    for (const bool t : *tiles) n += t ? 1 : 0;
    return n;
}

TEST(ScreenFrameDifference, PixelAndTileThresholds) {
    const struct {
        int pixels;
        int delta;
        bool tileChanged;
    } cases[] = {
        {6, 20, true},    // a difference of exactly 20 counts
        {6, 19, false},   // 19 does not
        {5, 100, false},  // exactly 5 changed pixels leave the tile unchanged
        {6, 100, true},   // 6 change it
        {100, 19, false},
    };
    for (const auto& c : cases) {
        const auto tiles = Difference::changedTiles(plain(), changed(1, c.pixels, c.delta));
        ASSERT_TRUE(tiles.has_value());
        EXPECT_EQ((*tiles)[0], c.tileChanged) << c.pixels << " pixels by " << c.delta;
        EXPECT_EQ(count(tiles), c.tileChanged ? 1 : 0);
    }
    // A darker picture counts the same as a brighter one.
    EXPECT_EQ(count(Difference::changedTiles(changed(3, 6, 20), plain())), 3);
}

TEST(ScreenFrameDifference, TileNumbersRunRowByRow) {
    const auto tiles = Difference::changedTiles(plain(), changed(1, 100, 40, plain(), 17));
    for (int i = 0; i < 144; ++i) EXPECT_EQ((*tiles)[static_cast<std::size_t>(i)], i == 17) << i;
}

TEST(ScreenFrameDifference, FifteenChangedTilesAreMeaningfulFourteenAreNot) {
    EXPECT_FALSE(Difference::meaningful(changed(14, 100), plain()));
    EXPECT_TRUE(Difference::meaningful(changed(15, 100), plain()));
    // Without a previous sample a settled change is a meaningful one.
    EXPECT_FALSE(Difference::settledChange(changed(14, 100), plain(), std::nullopt));
    EXPECT_TRUE(Difference::settledChange(changed(15, 100), plain(), std::nullopt));
    EXPECT_FALSE(Difference::unchanged(changed(1, 6), plain()));
}

TEST(ScreenFrameDifference, IdenticalPicturesAreUnchanged) {
    EXPECT_TRUE(Difference::unchanged(plain(), plain()));
    EXPECT_FALSE(Difference::meaningful(plain(), plain()));
    EXPECT_FALSE(Difference::settledChange(plain(), plain(), plain()));
}

TEST(ScreenFrameDifference, ListsThatAreNoFingerprints) {
    const ScreenFingerprint short_(14399, 100);
    // No keyframe yet: any fingerprint is worth keeping.
    EXPECT_TRUE(Difference::meaningful(plain(), std::nullopt));
    EXPECT_TRUE(Difference::settledChange(plain(), std::nullopt, plain()));
    // A current list that is no fingerprint never is.
    EXPECT_FALSE(Difference::meaningful(short_, std::nullopt));
    EXPECT_FALSE(Difference::settledChange(short_, std::nullopt, std::nullopt));
    EXPECT_FALSE(Difference::unchanged(short_, short_));
    EXPECT_EQ(Difference::changedTiles(short_, plain()), std::nullopt);
    // A retained list that is no fingerprint does not hold the picture back.
    EXPECT_TRUE(Difference::meaningful(plain(), short_));
    EXPECT_TRUE(Difference::settledChange(plain(), short_, plain()));
    EXPECT_FALSE(Difference::unchanged(plain(), short_));
    // A previous sample that is no fingerprint is as none.
    EXPECT_TRUE(Difference::settledChange(changed(15, 100), plain(), short_));
}

TEST(ScreenFrameDifference, AnAnimatingSlideSettlesOneFrameAfterItStops) {
    const ScreenFingerprint keyframe = plain();
    const ScreenFingerprint moving1 = changed(20, 100, 40);
    const ScreenFingerprint moving2 = changed(20, 100, 80);
    const ScreenFingerprint stopped = moving2;

    // Still moving: the same 20 tiles differ from the keyframe and from the
    // previous sample.
    EXPECT_TRUE(Difference::meaningful(moving2, keyframe));
    EXPECT_FALSE(Difference::settledChange(moving2, keyframe, moving1));
    // Stopped: those tiles no longer differ from the previous sample.
    EXPECT_TRUE(Difference::settledChange(stopped, keyframe, moving2));
    // A part settled while another still moves: 15 settled tiles suffice.
    const ScreenFingerprint partly = changed(5, 100, 60, changed(15, 100, 80), 15);
    const ScreenFingerprint before = changed(5, 100, 20, changed(15, 100, 80), 15);
    EXPECT_TRUE(Difference::settledChange(partly, keyframe, before));
    EXPECT_FALSE(Difference::settledChange(changed(6, 100, 60, changed(14, 100, 80), 14), keyframe,
                                           changed(6, 100, 20, changed(14, 100, 80), 14)));
}

ScreenImage filled(std::int64_t width, std::int64_t height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    ScreenImage image = ScreenImage::black(width, height);
    for (std::size_t i = 0; i < image.bgra.size(); i += 4) {
        image.bgra[i] = b;
        image.bgra[i + 1] = g;
        image.bgra[i + 2] = r;
    }
    return image;
}

TEST(ScreenFrameDifference, FingerprintIsAGreyAreaAverageWithTheTopRowFirst) {
    EXPECT_EQ(Difference::fingerprint(filled(1920, 1080, 255, 255, 255)), ScreenFingerprint(14400, 255));
    EXPECT_EQ(Difference::fingerprint(filled(3, 2, 0, 0, 0)), ScreenFingerprint(14400, 0));
    // Pure red, green and blue give their luma.
    EXPECT_EQ((*Difference::fingerprint(filled(320, 180, 0, 0, 255)))[0], 76);
    EXPECT_EQ((*Difference::fingerprint(filled(320, 180, 0, 255, 0)))[0], 150);
    EXPECT_EQ((*Difference::fingerprint(filled(320, 180, 255, 0, 0)))[0], 29);

    // A white top third over black: rows 0 to 29 white, the rest black.
    ScreenImage image = filled(2560, 1440, 0, 0, 0);
    for (std::int64_t y = 0; y < 480; ++y) {
        for (std::int64_t x = 0; x < 2560; ++x) std::fill_n(image.pixel(x, y), 3, 255);
    }
    const auto print = Difference::fingerprint(image);
    ASSERT_TRUE(print.has_value());
    EXPECT_EQ((*print)[29 * 160 + 7], 255);
    EXPECT_EQ((*print)[30 * 160 + 7], 0);

    // An edge inside one fingerprint pixel gives the covered share: 1601
    // columns white of 3200 → column 80 of 160 is 1/20 white.
    ScreenImage split = filled(3200, 900, 0, 0, 0);
    for (std::int64_t y = 0; y < 900; ++y) {
        for (std::int64_t x = 0; x < 1601; ++x) std::fill_n(split.pixel(x, y), 3, 255);
    }
    const auto halves = *Difference::fingerprint(split);
    EXPECT_EQ(halves[79], 255);
    EXPECT_EQ(halves[80], 13);
    EXPECT_EQ(halves[81], 0);

    EXPECT_EQ(Difference::fingerprint(ScreenImage{}), std::nullopt);
    EXPECT_EQ(Difference::fingerprint(ScreenImage{2, 2, std::vector<std::uint8_t>(15)}), std::nullopt);
}

}  // namespace ScreenFrameDifferenceTests
}  // namespace auren
