#pragma once

#include <optional>
#include <string_view>

#include "AurenAudio/Screen/ScreenImage.hpp"

namespace auren {

// Reading a stored keyframe image (JPEG) back for text recognition.
namespace KeyframeImage {

// The picture, or nothing when the bytes are not a JPEG the decoder can
// open, its width or height lies outside 1 to the store's
// `ScreenContextStore::maximumImageDimension` (checked from the header,
// before any pixel is decoded), or decoding fails.
std::optional<ScreenImage> decode(std::string_view jpeg);

}  // namespace KeyframeImage

}  // namespace auren
