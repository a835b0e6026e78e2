/*
 * Decides from plain counts when a shared budget is spent and which displays give way first.
 * displaysToStop ranks the usages through busiestFirst and walks that ranking from the front.
 * Nothing is kept between calls, so the caller passes current totals each time.
 */
#include "AurenAudio/Screen/ScreenStoragePolicy.hpp"

#include <algorithm>

namespace auren::ScreenStoragePolicy {

bool full(std::int64_t frames, std::int64_t bytes, std::int64_t maximumFrames, std::int64_t maximumBytes) {
    return frames >= maximumFrames || bytes >= maximumBytes;
}

std::vector<std::uint32_t> displaysToStop(const std::vector<Usage>& usages, std::int64_t frames, std::int64_t bytes,
                                          std::int64_t maximumFrames, std::int64_t maximumBytes) {
    const double framePressure = static_cast<double>(frames) / static_cast<double>(std::max<std::int64_t>(maximumFrames, 1));
    const double bytePressure = static_cast<double>(bytes) / static_cast<double>(std::max<std::int64_t>(maximumBytes, 1));
    const double pressure = std::max(framePressure, bytePressure);
    // Ranks by the measure under more pressure; on a tie, keyframes decide.
    const std::vector<Usage> sorted = busiestFirst(usages, bytePressure > framePressure);

    std::vector<std::uint32_t> stopped;
    std::size_t remaining = sorted.size();
    while (remaining >= 2) {
        // The threshold rises as displays drop out while the pressure stays fixed. With three
        // displays at 0.85, the first threshold is 0.8 and stops one; for the remaining two it is
        // 0.9, so the loop ends.
        const double threshold =
            1.0 - std::min(reservePerDisplay * static_cast<double>(remaining - 1), maximumReserve);
        if (!(pressure >= threshold)) break;
        // The index equals the number already stopped, so this is the next busiest.
        stopped.push_back(sorted[sorted.size() - remaining].display.id);
        --remaining;
    }
    return stopped;
}

std::vector<Usage> busiestFirst(std::vector<Usage> usages, bool byBytes) {
    std::stable_sort(usages.begin(), usages.end(), [byBytes](const Usage& a, const Usage& b) {
        const std::int64_t primaryA = byBytes ? a.bytes : a.keyframes;
        const std::int64_t primaryB = byBytes ? b.bytes : b.keyframes;
        if (primaryA != primaryB) return primaryA > primaryB;
        const std::int64_t otherA = byBytes ? a.keyframes : a.bytes;
        const std::int64_t otherB = byBytes ? b.keyframes : b.bytes;
        if (otherA != otherB) return otherA > otherB;
        if (a.display.isMain != b.display.isMain) return !a.display.isMain;
        return a.display.number > b.display.number;
    });
    return usages;
}

}  // namespace auren::ScreenStoragePolicy
