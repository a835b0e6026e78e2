/*
 * Turns two maps keyed by session ID into JSON objects in the user's defaults and back. Loading
 * filters the stored object entry by entry, so a bad entry costs only itself. Saving builds the
 * whole object anew and puts it under the key, so entries the filter refused on load are gone
 * after the next save.
 */
#include "AurenMeeting/Workspace/Controller/MeetingFollowUpDefaults.hpp"

#include <exception>
#include <limits>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren::MeetingFollowUpDefaults {

RelabelAttempts attemptsFromJSON(const nlohmann::json& value) {
    RelabelAttempts attempts;
    if (!value.is_object()) return attempts;
    for (const auto& [sessionID, count] : value.items()) {
        // nlohmann::json answers true to is_number_integer for unsigned numbers too, so this test
        // has to come first for the range check below to be reached.
        if (count.is_number_unsigned()) {
            const auto unsignedValue = count.get<std::uint64_t>();
            // A count above 9223372036854775807 does not fit std::int64_t; the entry is skipped
            // instead of turning into a negative count.
            if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) continue;
            attempts.emplace(sessionID, static_cast<std::int64_t>(unsignedValue));
        } else if (count.is_number_integer()) {
            attempts.emplace(sessionID, count.get<std::int64_t>());
        }
    }
    return attempts;
}

DismissedOffers dismissedFromJSON(const nlohmann::json& value) {
    DismissedOffers offers;
    if (!value.is_object()) return offers;
    for (const auto& [sessionID, runID] : value.items()) {
        if (runID.is_string()) offers.emplace(sessionID, runID.get<std::string>());
    }
    return offers;
}

RelabelAttempts loadAttempts(const UserDefaults& defaults) {
    const auto stored = defaults.value(relabelAttemptsKey);
    return stored ? attemptsFromJSON(*stored) : RelabelAttempts{};
}

DismissedOffers loadDismissed(const UserDefaults& defaults) {
    const auto stored = defaults.value(dismissedOffersKey);
    return stored ? dismissedFromJSON(*stored) : DismissedOffers{};
}

namespace {

void followUpStore(std::string_view key, const nlohmann::json& value, const UserDefaults& defaults) {
    try {
        defaults.set(key, value);
    } catch (const std::exception& error) {
        // The exception ends here, so the caller's map keeps its change in memory even though the
        // defaults did not take it.
        meetingLog().error("Cannot store %{public}s: %{public}s", {std::string(key), ProcessSpawner::logCategory(error)});
    }
}

}  // namespace

void saveAttempts(const RelabelAttempts& attempts, const UserDefaults& defaults) {
    // Begins as an empty object, not null, so an empty map is stored as {}.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [sessionID, count] : attempts) object[sessionID] = count;
    followUpStore(relabelAttemptsKey, object, defaults);
}

void saveDismissed(const DismissedOffers& offers, const UserDefaults& defaults) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [sessionID, runID] : offers) object[sessionID] = runID;
    followUpStore(dismissedOffersKey, object, defaults);
}

}  // namespace auren::MeetingFollowUpDefaults
