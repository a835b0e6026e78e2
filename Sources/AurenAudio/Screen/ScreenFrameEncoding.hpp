#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "AurenAudio/Screen/ScreenImage.hpp"

namespace auren {

// Turns a kept screen frame into the JPEG stored as its keyframe image.
namespace ScreenFrameEncoding {

// The JPEG qualities tried, in order.
inline constexpr std::array<int, 3> qualities{65, 50, 35};

// The picture itself when its longer side is at most `maximum`, else scaled
// down (area average) to the capture plan's size for that maximum. Fails with
// "A screen snapshot could not be scaled." when it cannot be scaled.
ScreenImage downscaled(const ScreenImage& image, std::int64_t maximum);

// The JPEG of the picture at most 2560 pixels on its longer side: the first
// of the qualities whose file is at most 1,048,576 bytes, else the same again
// at half that size, else the last try (quality 35 at half size) even though
// it is too large. Fails with "A screen snapshot could not be encoded." when
// the encoder fails.
std::string jpeg(const ScreenImage& image);

}  // namespace ScreenFrameEncoding

}  // namespace auren
