/*
 * Splits the trimmed, lower-cased text into its last character, the unit, and the number before
 * it, then multiplies them into seconds, giving none at the first part that does not fit.
 */
#include "AurenCore/DictationText/HistorySince.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::HistorySince {

std::optional<double> interval(std::string_view text) {
    const std::string lowered = Unicode::lowercased(Unicode::trimmedSpacesAndTabs(text));
    if (lowered.empty()) return std::nullopt;

    // The unit is the last user-perceived character, so a mark on it is no unit.
    std::size_t unitStart = 0;
    // Each cluster overwrites the last, so "1.5h" ends with `unitStart` 3.
    Graphemes::forEach(lowered, [&](std::size_t start, std::size_t) {
        unitStart = start;
        return true;
    });
    const std::string_view unit = std::string_view(lowered).substr(unitStart);
    double factor = 0;
    if (unit == "m") {
        factor = 60;
    } else if (unit == "h") {
        factor = 3600;
    } else if (unit == "d") {
        factor = 86400;
    } else if (unit == "w") {
        factor = 604800;
    } else {
        return std::nullopt;
    }

    std::string_view number = std::string_view(lowered).substr(0, unitStart);
    // `from_chars` takes no leading plus; only one is dropped, so "++5m" still fails.
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Parsing stops at the first unusable character: "5 m" leaves a blank unread and is refused.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    // `from_chars` also reads "inf" and "nan".
    if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
    const double seconds = value * factor;
    // A finite number can still overflow here, as "1e308w" does.
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

}  // namespace auren::HistorySince
