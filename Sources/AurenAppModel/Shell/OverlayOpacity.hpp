#pragma once

#include <optional>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The dictation overlay's opacity as the user's settings keep it under
// `key` (Settings' preview opacity slider): 0.3 to 1.
struct OverlayOpacity {
    static constexpr const char* key = "previewOpacity";
    static constexpr double defaultValue = 0.85;
    static constexpr double lowest = 0.3;
    static constexpr double highest = 1;

    // `value` clamped to lowest-highest; NaN gives the default.
    static double clamped(double value);
    // The value stored in the settings object `stored`, clamped; the default
    // when there is none, or it is not a number.
    static double stored(const std::optional<nlohmann::json>& stored);
};

}  // namespace auren
