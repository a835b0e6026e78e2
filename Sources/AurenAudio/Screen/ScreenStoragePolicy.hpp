#pragma once

#include <cstdint>
#include <vector>

#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

namespace auren {

// How the displays of a meeting share one budget of keyframes and image
// bytes: when it is spent, and which displays to stop early so that the
// others keep a reserve (the busiest first, the main display last).
namespace ScreenStoragePolicy {

// What one display has used so far.
struct Usage {
    ScreenDisplay display{};
    std::int64_t keyframes = 0;
    std::int64_t bytes = 0;

    bool operator==(const Usage&) const = default;
};

inline constexpr double reservePerDisplay = 0.1;
inline constexpr double maximumReserve = 0.3;

// The budget is spent: `frames` or `bytes` reached its maximum.
bool full(std::int64_t frames, std::int64_t bytes, std::int64_t maximumFrames, std::int64_t maximumBytes);

// The displays to stop now, in order. The pressure is the larger of the
// shares frames/maximumFrames and bytes/maximumBytes (a maximum below 1
// counts as 1); while at least two displays remain, the busiest is stopped
// as long as the pressure is at least 1 − min(0.1 × (remaining − 1), 0.3).
// The last display is never stopped here.
std::vector<std::uint32_t> displaysToStop(const std::vector<Usage>& usages, std::int64_t frames, std::int64_t bytes,
                                          std::int64_t maximumFrames, std::int64_t maximumBytes);

// The usages busiest first: by bytes (`byBytes`) or keyframes, then by the
// other measure, then a display that is not main before the main one, then
// the higher display number first.
std::vector<Usage> busiestFirst(std::vector<Usage> usages, bool byBytes);

}  // namespace ScreenStoragePolicy

}  // namespace auren
