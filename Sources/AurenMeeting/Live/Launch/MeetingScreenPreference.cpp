/*
 * Reads the stored choice from the current key before the older one, and on a change writes the
 * current key before dropping the older one.
 */
#include "AurenMeeting/Live/Launch/MeetingScreenPreference.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

bool MeetingScreenPreference::enabled(const UserDefaults& defaults) {
    const auto stored = defaults.object();  // one read, so both keys come from the same file
    for (const auto name : {key, legacyKey}) {
        const auto value = UserDefaults::valueIn(stored, name);
        if (value && value->is_boolean()) return value->get<bool>();
    }
    return false;
}

void MeetingScreenPreference::set(bool on, const UserDefaults& defaults) {
    // This goes first: if it throws, the older choice is still stored and still counts.
    defaults.set(key, on);
    defaults.remove(legacyKey);
}

}  // namespace auren
