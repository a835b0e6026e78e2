/*
 * Reads the overlay's opacity from the settings and keeps it in range: 0.1 gives 0.3, and 2 gives
 * 1.
 */
#include "AurenAppModel/Shell/OverlayOpacity.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

double OverlayOpacity::clamped(double value) {
    // NaN compares false with both bounds, so std::clamp would return it unchanged.
    if (std::isnan(value)) return defaultValue;
    return std::clamp(value, lowest, highest);
}

double OverlayOpacity::stored(const std::optional<nlohmann::json>& stored) {
    const std::optional<nlohmann::json> value = UserDefaults::valueIn(stored, key);
    return clamped(value && value->is_number() ? value->get<double>() : defaultValue);
}

}  // namespace auren
