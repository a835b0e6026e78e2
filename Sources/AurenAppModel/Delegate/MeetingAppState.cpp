/*
 * Reads one on-by-default choice from the defaults, where nothing but a stored Boolean false turns
 * it off; a number 0 still counts as on.
 */
#include "AurenAppModel/Delegate/MeetingAppState.hpp"

#include <nlohmann/json.hpp>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

bool MeetingAppState::recordSystemAudio(const UserDefaults& defaults) {
    const std::optional<nlohmann::json> value = UserDefaults::valueIn(defaults.object(), "meetingRecordSystemAudio");
    return !(value && value->is_boolean()) || value->get<bool>();
}

}  // namespace auren
