/*
 * Keeps two defaults entries, a moment in seconds and a JSON array of session IDs handled as a
 * set. Reads tolerate bad data: a value of the wrong type counts as missing. A change loads the
 * whole set, alters it in memory and stores it whole, so calls must not overlap.
 */
#include "AurenAppModel/BackgroundJobs/DeepTranscriptionConsidered.hpp"

#include <chrono>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"

namespace auren::DeepTranscriptionConsidered {

std::optional<Date> enabledSince(const UserDefaults& defaults) {
    const std::optional<nlohmann::json> stored = defaults.value(enabledSinceKey);
    if (!stored || !stored->is_number()) return std::nullopt;
    // The floor below goes to the earlier second on both sides of 1970: 12.7 becomes 12, and -0.5
    // becomes -1.
    const std::chrono::duration<double> seconds(stored->get<double>());
    // Beyond the year 2286 the nanoseconds of a date overflow.
    if (!std::isfinite(seconds.count()) || std::abs(seconds.count()) > 9.2e9) return std::nullopt;
    // To the whole second: meetings are dated to the second, and one made in
    // the second the setting was switched on counts as made after it.
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::floor<std::chrono::seconds>(seconds)));
}

std::set<std::string> load(const UserDefaults& defaults) {
    std::set<std::string> considered;
    const std::optional<nlohmann::json> stored = defaults.value(key);
    if (!stored || !stored->is_array()) return considered;
    for (const nlohmann::json& entry : *stored) {
        if (entry.is_string()) considered.insert(entry.get<std::string>());
    }
    return considered;
}

void add(const UserDefaults& defaults, const std::set<std::string>& added,
         const std::optional<std::set<std::string>>& present) {
    std::set<std::string> considered = load(defaults);
    const std::set<std::string> before = considered;
    // Erasing comes before inserting, so an added ID stays even when `present` lacks it. Stored
    // {a, b} with present {b} and added {c} gives {b, c}.
    if (present) std::erase_if(considered, [&](const std::string& sessionID) { return !present->contains(sessionID); });
    considered.insert(added.begin(), added.end());
    // An unchanged set is not written again.
    if (considered == before) return;
    try {
        defaults.set(key, nlohmann::json(considered));
    } catch (const std::exception&) {
        Log("meeting").error("Could not store the meetings queued for final transcripts: %{public}s",
                             {errorDescription(std::current_exception())});
    }
}

}  // namespace auren::DeepTranscriptionConsidered
