#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenAudio/Screen/ScreenCaptureTarget.hpp"
#include "AurenAudio/Screen/ScreenDisplayCandidate.hpp"

namespace auren {

// What the meeting screen capture looks at: which displays, at what size,
// and which windows are this system's own (left out of the picture).
namespace ScreenCapturePlan {

// The identifiers of the desktop app and the command-line tool.
const std::set<std::string>& ownBundleIdentifiers();

// A window belongs to this system: it is the current process's, it carries
// one of the own identifiers, or it carries the current process's identifier
// (present and not empty).
bool isOwn(const std::string& bundleIdentifier, std::int32_t processID, std::int32_t currentProcessID,
           const std::optional<std::string>& currentBundleIdentifier);

// The items for which `isOwn` holds, in their order.
template <class Item>
std::vector<Item> excluded(const std::vector<Item>& items,
                           const std::function<std::string(const Item&)>& bundleIdentifier,
                           const std::function<std::int32_t(const Item&)>& processID,
                           std::int32_t currentProcessID,
                           const std::optional<std::string>& currentBundleIdentifier) {
    std::vector<Item> result;
    for (const auto& item : items) {
        if (isOwn(bundleIdentifier(item), processID(item), currentProcessID, currentBundleIdentifier)) {
            result.push_back(item);
        }
    }
    return result;
}

// The first item whose id is `main`, else the first item; nothing for none.
template <class Item>
std::optional<Item> display(const std::vector<Item>& items, const std::function<std::uint32_t(const Item&)>& id,
                            std::uint32_t main) {
    for (const auto& item : items) {
        if (id(item) == main) return item;
    }
    if (items.empty()) return std::nullopt;
    return items.front();
}

// The candidates to capture: all of them for `display`; for `main` the one
// marked main (else the first), alone.
std::vector<ScreenDisplayCandidate> displays(const std::vector<ScreenDisplayCandidate>& candidates,
                                             ScreenCaptureTarget target);

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const Size&) const = default;
};

// A frame size whose longer side is at most `maximum`, keeping the aspect
// ratio and never enlarging: sizes of 0 or less count as 1, sides are
// rounded (halves away from zero) and at least 2. 3024 × 1964 at 2560 gives
// 2560 × 1663.
Size size(std::int64_t pixelWidth, std::int64_t pixelHeight, std::int64_t maximum);

}  // namespace ScreenCapturePlan

}  // namespace auren
