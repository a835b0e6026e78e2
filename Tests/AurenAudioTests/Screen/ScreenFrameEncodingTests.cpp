/*
 * Encodes generated pictures to JPEG and reads the size back from the JPEG header, so the checks
 * rest on the bytes produced. A smooth gradient stands for pictures that compress well, random
 * noise for those that do not. Together they cover scaling to 2560, the 1 MiB limit and the error
 * for a picture without pixels.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <random>
#include <string>

#include "AurenAudio/Screen/ScreenFrameEncoding.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace ScreenFrameEncodingTests {

// Stays 0 × 0 when the header cannot be read, so a size check then fails.
struct Decoded {
    int width = 0;
    int height = 0;
};

Decoded header(const std::string& jpeg) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const int failed = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                                           static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                                           &colorspace);
    tjDestroy(handle);
    return failed == 0 ? Decoded{width, height} : Decoded{};
}

// Blue and green wrap round after 255, so the pattern repeats every 256 pixels.
ScreenImage gradient(std::int64_t width, std::int64_t height) {
    ScreenImage image = ScreenImage::black(width, height);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 128;
        }
    }
    return image;
}

ScreenImage noise(std::int64_t width, std::int64_t height) {
    ScreenImage image = ScreenImage::black(width, height);
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < image.bgra.size(); ++i) {
        // Every fourth byte is skipped, which leaves alpha as black() set it.
        if (i % 4 != 3) image.bgra[i] = static_cast<std::uint8_t>(random());
    }
    return image;
}

TEST(ScreenFrameEncoding, KeepsSmallPicturesAndScalesLargeOnesTo2560) {
    const auto small = ScreenFrameEncoding::jpeg(gradient(640, 400));
    // FF D8 is the marker that opens every JPEG stream.
    EXPECT_EQ(small.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(header(small).width, 640);
    EXPECT_EQ(header(small).height, 400);

    const auto large = ScreenFrameEncoding::jpeg(gradient(3024, 1964));
    EXPECT_LE(large.size(), 1'048'576u);
    EXPECT_EQ(header(large).width, 2560);
    EXPECT_EQ(header(large).height, 1663);
}

TEST(ScreenFrameEncoding, HalvesAPictureThatNoQualityFits) {
    // Noise does not compress: no quality fits 1 MiB at 2560 × 1440.
    const auto encoded = ScreenFrameEncoding::jpeg(noise(2560, 1440));
    EXPECT_EQ(header(encoded).width, 1280);
    EXPECT_EQ(header(encoded).height, 720);
}

TEST(ScreenFrameEncoding, DownscaledLeavesFittingPicturesAlone) {
    const ScreenImage picture = gradient(300, 200);
    // 300 is exactly the longer side, so the limit itself still fits.
    EXPECT_EQ(ScreenFrameEncoding::downscaled(picture, 300), picture);
    const ScreenImage scaled = ScreenFrameEncoding::downscaled(picture, 150);
    EXPECT_EQ(scaled.width, 150);
    EXPECT_EQ(scaled.height, 100);
    try {
        // The size promises 4 × 4 pixels, but the byte list is empty.
        ScreenFrameEncoding::jpeg(ScreenImage{4, 4, {}});
        FAIL() << "no error";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::unavailable("A screen snapshot could not be scaled."));
    }
}

}  // namespace ScreenFrameEncodingTests
}  // namespace auren
