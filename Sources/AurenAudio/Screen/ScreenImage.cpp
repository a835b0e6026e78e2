/*
 * Builds an opaque black picture, or one without bytes when either side is zero or negative.
 */
#include "AurenAudio/Screen/ScreenImage.hpp"

namespace auren {

ScreenImage ScreenImage::black(std::int64_t width, std::int64_t height) {
    ScreenImage image{width, height, {}};
    if (width > 0 && height > 0) {
        image.bgra.assign(static_cast<std::size_t>(width * height * 4), 0);
        // Index 3 is the first pixel's alpha byte.
        for (std::size_t i = 3; i < image.bgra.size(); i += 4) image.bgra[i] = 255;
    }
    return image;
}

}  // namespace auren
