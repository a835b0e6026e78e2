#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "AurenAudio/Screen/ScreenImage.hpp"

namespace auren {

// Area-average resampling of screen pictures: every output pixel is the mean
// of the input area it covers, partly covered input pixels weighted by their
// covered share, so a picture is scaled the same way every time whatever the
// ratio (it also enlarges). Sizes below 1 or an invalid picture give nothing.
namespace AreaScaling {

// Grey values (0 black, 255 white; luma 0.299 R + 0.587 G + 0.114 B), rows from
// the top, `width` bytes a row.
std::optional<std::vector<std::uint8_t>> grey(const ScreenImage& image, std::int64_t width, std::int64_t height);

// The picture at another size (alpha 255).
std::optional<ScreenImage> scaled(const ScreenImage& image, std::int64_t width, std::int64_t height);

}  // namespace AreaScaling

}  // namespace auren
