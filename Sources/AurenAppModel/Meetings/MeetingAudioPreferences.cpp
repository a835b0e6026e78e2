/*
 * Reads and writes three settings through `defaults_` and caches nothing here, so each getter asks
 * the settings again. Both switches have their own fallback, while the day count is checked on
 * reading as well as on storing, because the stored value may have another type or lie out of
 * range.
 */
#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

bool MeetingAudioPreferences::confirmsDeletion() const {
    return defaults_.boolean(confirmsDeletionKey).value_or(true);
}

void MeetingAudioPreferences::setConfirmsDeletion(bool confirms) const {
    defaults_.set(confirmsDeletionKey, confirms);
}

bool MeetingAudioPreferences::cleansUp() const { return defaults_.boolean(cleanupKey).value_or(false); }

void MeetingAudioPreferences::setCleansUp(bool on) const { defaults_.set(cleanupKey, on); }

std::int64_t MeetingAudioPreferences::cleanupDays() const {
    const std::optional<nlohmann::json> stored = defaults_.value(cleanupDaysKey);
    if (!stored) return defaultCleanupDays;
    std::int64_t days = 0;
    if (stored->is_number_integer()) {
        // Held as a signed or unsigned integer; a huge unsigned one is past
        // the upper end either way.
        days = stored->is_number_unsigned() && stored->get<std::uint64_t>() > static_cast<std::uint64_t>(maxCleanupDays)
                   ? maxCleanupDays
                   : stored->get<std::int64_t>();
    } else if (stored->is_number_float()) {
        // A float counts only when it is whole: 14.0 gives 14, while 7.5 and NaN give the default.
        // The clamp must come before the cast, since converting a double beyond the int64 range is
        // undefined; 1e30 becomes 365.
        const double value = stored->get<double>();
        if (!std::isfinite(value) || value != std::trunc(value)) return defaultCleanupDays;
        days = static_cast<std::int64_t>(std::clamp(value, double(minCleanupDays), double(maxCleanupDays)));
    } else {
        return defaultCleanupDays;
    }
    // Zero and negative integers are caught here: 0 becomes 1.
    return std::clamp(days, minCleanupDays, maxCleanupDays);
}

void MeetingAudioPreferences::setCleanupDays(std::int64_t days) const {
    defaults_.set(cleanupDaysKey, std::clamp(days, minCleanupDays, maxCleanupDays));
}

std::optional<std::int64_t> MeetingAudioPreferences::cleanupAfterDays() const {
    if (!cleansUp()) return std::nullopt;
    return cleanupDays();
}

}  // namespace auren
