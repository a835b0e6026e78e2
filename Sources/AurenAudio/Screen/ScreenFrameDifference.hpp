#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "AurenAudio/Screen/ScreenImage.hpp"

namespace auren {

// A picture's fingerprint: 160 × 90 grey values (0 black, 255 white), rows
// from the top. A list of any other length is not a fingerprint.
using ScreenFingerprint = std::vector<std::uint8_t>;

// Whether a screen frame is worth keeping, decided on fingerprints. Two
// fingerprints are compared on 16 × 9 tiles of 10 × 10 pixels: a pixel
// changed when its grey values differ by 20 or more, a tile when more than 5
// of its pixels changed, a picture when at least 10 % of the 144 tiles did.
namespace ScreenFrameDifference {

inline constexpr int width = 160;
inline constexpr int height = 90;
inline constexpr double tileShare = 0.1;

inline constexpr int tileSize = 10;
inline constexpr int tileColumns = width / tileSize;
inline constexpr int tileRows = height / tileSize;
inline constexpr int tileCount = tileColumns * tileRows;

using Tiles = std::array<bool, tileCount>;

// The picture scaled to 160 × 90 by area averaging, in grey; nothing for an
// invalid picture.
std::optional<ScreenFingerprint> fingerprint(const ScreenImage& image);

// Per tile (row × 16 + column) whether it changed; nothing unless both lists
// are fingerprints.
std::optional<Tiles> changedTiles(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// The picture differs enough from the retained keyframe (always, without a
// usable one; never, when `current` is no fingerprint).
bool meaningful(const std::vector<std::uint8_t>& current, const std::optional<ScreenFingerprint>& retained);

// The picture differs enough from the retained keyframe and the differing
// part has stopped moving: only tiles changed against the keyframe but not
// against the previous sample count. Without a previous sample, as `meaningful`.
bool settledChange(const std::vector<std::uint8_t>& current, const std::optional<ScreenFingerprint>& retained,
                   const std::optional<ScreenFingerprint>& previousSample);

// No tile differs; false unless both are fingerprints.
bool unchanged(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace ScreenFrameDifference

}  // namespace auren
