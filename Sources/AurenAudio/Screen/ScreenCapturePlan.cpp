/*
 * Plain functions over their arguments, with no state beyond one constant set. The display choice
 * finds the main display's id and leaves the lookup to the header's template, while the header's
 * window filter calls `isOwn` for each item.
 */
#include "AurenAudio/Screen/ScreenCapturePlan.hpp"

#include <algorithm>
#include <cmath>

namespace auren::ScreenCapturePlan {

const std::set<std::string>& ownBundleIdentifiers() {
    static const std::set<std::string> identifiers{"ca.tavaro.auren.app", "ca.tavaro.auren.cli"};
    return identifiers;
}

bool isOwn(const std::string& bundleIdentifier, std::int32_t processID, std::int32_t currentProcessID,
           const std::optional<std::string>& currentBundleIdentifier) {
    if (processID == currentProcessID) return true;
    if (ownBundleIdentifiers().contains(bundleIdentifier)) return true;
    // The emptiness check keeps a window without an identifier from matching a process that has
    // none either.
    return currentBundleIdentifier && !currentBundleIdentifier->empty() && *currentBundleIdentifier == bundleIdentifier;
}

std::vector<ScreenDisplayCandidate> displays(const std::vector<ScreenDisplayCandidate>& candidates,
                                             ScreenCaptureTarget target) {
    if (target == ScreenCaptureTarget::display) return candidates;
    std::uint32_t main = 0;
    for (const auto& candidate : candidates) {
        if (candidate.isMain) {
            main = candidate.id;
            break;
        }
    }
    // The item type is spelled out because a lambda is no `std::function`, so it could not be
    // deduced from this argument.
    const auto chosen = display<ScreenDisplayCandidate>(
        candidates, [](const ScreenDisplayCandidate& candidate) { return candidate.id; }, main);
    if (!chosen) return {};
    return {*chosen};
}

Size size(std::int64_t pixelWidth, std::int64_t pixelHeight, std::int64_t maximum) {
    const double width = static_cast<double>(std::max<std::int64_t>(pixelWidth, 1));
    const double height = static_cast<double>(std::max<std::int64_t>(pixelHeight, 1));
    const double limit = static_cast<double>(std::max<std::int64_t>(maximum, 1));
    // The cap of 1.0 prevents enlarging. For 4 × 10000 at 2560 the scale is 0.256: the long side
    // becomes 2560, the short one 1.024, rounded to 1 and raised to 2.
    const double scale = std::min(limit / std::max(width, height), 1.0);
    const auto side = [scale](double length) {
        return std::max<std::int64_t>(static_cast<std::int64_t>(std::round(length * scale)), 2);
    };
    return {side(width), side(height)};
}

}  // namespace auren::ScreenCapturePlan
