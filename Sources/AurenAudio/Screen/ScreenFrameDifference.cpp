/*
 * Reduces pictures to small grey fingerprints and answers, from tile comparisons, whether a
 * picture is new, settled or the same. All the decisions rest on `changedTiles`, whose empty
 * result means that the inputs could not be compared; each caller gives that case its own meaning.
 * Nothing is stored here, so the caller keeps the retained and previous fingerprints.
 */
#include "AurenAudio/Screen/ScreenFrameDifference.hpp"

#include <algorithm>
#include <cstdlib>

#include "AurenAudio/Screen/AreaScaling.hpp"

namespace auren::ScreenFrameDifference {

namespace {

constexpr std::size_t fingerprintSize = static_cast<std::size_t>(width * height);
constexpr int changedPixel = 20;
constexpr int changedTile = 5;  // more than this many changed pixels

bool isFingerprint(const std::vector<std::uint8_t>& values) { return values.size() == fingerprintSize; }

// With 144 tiles, 14 changed ones give 0.097 and are too few; 15 give 0.104 and are enough.
bool enough(int changed) { return static_cast<double>(changed) / tileCount >= tileShare; }

int count(const Tiles& tiles) { return static_cast<int>(std::count(tiles.begin(), tiles.end(), true)); }

}  // namespace

std::optional<ScreenFingerprint> fingerprint(const ScreenImage& image) {
    return AreaScaling::grey(image, width, height);
}

std::optional<Tiles> changedTiles(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (!isFingerprint(a) || !isFingerprint(b)) return std::nullopt;
    Tiles tiles{};
    for (int row = 0; row < tileRows; ++row) {
        for (int column = 0; column < tileColumns; ++column) {
            int changed = 0;
            for (int y = row * tileSize; y < (row + 1) * tileSize; ++y) {
                const std::size_t base = static_cast<std::size_t>(y * width + column * tileSize);
                for (std::size_t x = base; x < base + tileSize; ++x) {
                    if (std::abs(static_cast<int>(a[x]) - static_cast<int>(b[x])) >= changedPixel) ++changed;
                }
            }
            tiles[static_cast<std::size_t>(row * tileColumns + column)] = changed > changedTile;
        }
    }
    return tiles;
}

bool meaningful(const std::vector<std::uint8_t>& current, const std::optional<ScreenFingerprint>& retained) {
    if (!isFingerprint(current)) return false;
    if (!retained) return true;
    const auto tiles = changedTiles(current, *retained);
    // A retained list of the wrong length cannot be compared and counts as a change, so the
    // picture gets kept rather than lost.
    return !tiles || enough(count(*tiles));
}

bool settledChange(const std::vector<std::uint8_t>& current, const std::optional<ScreenFingerprint>& retained,
                   const std::optional<ScreenFingerprint>& previousSample) {
    if (!isFingerprint(current)) return false;
    if (!retained) return true;
    const auto againstKeyframe = changedTiles(current, *retained);
    if (!againstKeyframe) return true;
    const auto againstPrevious = previousSample ? changedTiles(current, *previousSample) : std::nullopt;
    if (!againstPrevious) return enough(count(*againstKeyframe));
    int settled = 0;
    for (std::size_t i = 0; i < againstKeyframe->size(); ++i) {
        // If 20 tiles differ from the keyframe and 8 of them still differ from the previous
        // sample, 12 are settled, which is too few. Once the movement ends all 20 count.
        if ((*againstKeyframe)[i] && !(*againstPrevious)[i]) ++settled;
    }
    return enough(settled);
}

bool unchanged(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const auto tiles = changedTiles(a, b);
    // Small differences pass: a tile may hold up to 5 changed pixels and still count as the same.
    return tiles && count(*tiles) == 0;
}

}  // namespace auren::ScreenFrameDifference
