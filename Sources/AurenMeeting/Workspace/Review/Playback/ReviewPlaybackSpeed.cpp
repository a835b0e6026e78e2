/*
 * Restores, stores and labels the playback rate. Loading and saving share the same check against
 * `rates`, so a stored value outside the list falls back to the default and is never written from
 * here.
 */
#include "AurenMeeting/Workspace/Review/Playback/ReviewPlaybackSpeed.hpp"

#include <algorithm>
#include <cstdio>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren::ReviewPlaybackSpeed {

namespace {

// Exact comparison works because 1, 1.25, 1.5 and 2 have exact binary forms.
bool allowed(double value) { return std::find(rates.begin(), rates.end(), value) != rates.end(); }

}  // namespace

double rate(const std::optional<nlohmann::json>& saved) {
    if (!saved || !saved->is_number()) return defaultRate;
    const double value = saved->get<double>();
    return allowed(value) ? value : defaultRate;
}

double load(const UserDefaults& defaults) { return rate(defaults.value(key)); }

void save(double rate, const UserDefaults& defaults) {
    if (!allowed(rate)) return;
    defaults.update(key, [rate](const std::optional<nlohmann::json>&) -> std::optional<nlohmann::json> {
        return nlohmann::json(rate);
    });
}

std::string title(double rate) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", rate);
    // 1.50 becomes "1.5"; 2.00 becomes "2." and then loses its point.
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text + "\u00D7";
}

}  // namespace auren::ReviewPlaybackSpeed
