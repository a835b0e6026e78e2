#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

class UserDefaults;

// Session id to the number of automatic relabels started for that meeting.
using RelabelAttempts = std::map<std::string, std::int64_t>;
// Session id to the run id of the labelling whose naming offer the user
// turned down.
using DismissedOffers = std::map<std::string, std::string>;

// What the meeting controller remembers about finished meetings across
// restarts, kept in the user's defaults as JSON objects.
namespace MeetingFollowUpDefaults {

inline constexpr std::string_view relabelAttemptsKey = "meeting.relabelAttempts";
inline constexpr std::string_view dismissedOffersKey = "meeting.namingOffersDismissed";

// The entries of a stored value: none unless it is an object; an entry of
// another type (not an integer, not a text) is dropped.
RelabelAttempts attemptsFromJSON(const nlohmann::json& value);
DismissedOffers dismissedFromJSON(const nlohmann::json& value);

// The stored values; empty when the key, or the file, is missing or unreadable.
RelabelAttempts loadAttempts(const UserDefaults& defaults);
DismissedOffers loadDismissed(const UserDefaults& defaults);
// Store the whole value under its key. Never fail: defaults that cannot be
// written are logged and left as they are.
void saveAttempts(const RelabelAttempts& attempts, const UserDefaults& defaults);
void saveDismissed(const DismissedOffers& offers, const UserDefaults& defaults);

}  // namespace MeetingFollowUpDefaults

}  // namespace auren
