/*
 * Converts the launched recorders between a map and a JSON object and keeps them as one value in
 * the user's defaults. Reading is lenient by entry: a malformed one is dropped and the others
 * stay.
 */
#include "AurenMeeting/Workspace/Controller/LaunchedRecorderList.hpp"

#include <exception>
#include <limits>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren::LaunchedRecorderList {

LaunchedRecorders fromJSON(const nlohmann::json& value) {
    LaunchedRecorders recorders;
    if (!value.is_object()) return recorders;
    for (const auto& [sessionID, entry] : value.items()) {
        if (!entry.is_array()) continue;
        std::vector<std::int64_t> numbers;
        bool integers = true;
        for (const auto& number : entry) {
            // Tested first because is_number_integer() is true for unsigned numbers as well, and a
            // value beyond the signed range would turn negative in the conversion. So
            // 9223372036854775807 is kept, while 9223372036854775808 drops its entry.
            if (number.is_number_unsigned()) {
                const auto unsignedValue = number.get<std::uint64_t>();
                if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    integers = false;
                    break;
                }
                numbers.push_back(static_cast<std::int64_t>(unsignedValue));
            } else if (number.is_number_integer()) {
                numbers.push_back(number.get<std::int64_t>());
            } else {
                integers = false;
                break;
            }
        }
        // One bad element drops the whole entry, as with [812, "x"], so the positions of the
        // numbers never shift. An empty array has no bad element and is kept.
        if (integers) recorders.emplace(sessionID, std::move(numbers));
    }
    return recorders;
}

nlohmann::json toJSON(const LaunchedRecorders& recorders) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [sessionID, numbers] : recorders) object[sessionID] = numbers;
    return object;
}

LaunchedRecorders load(const UserDefaults& defaults) {
    const auto stored = defaults.value(defaultsKey);
    if (!stored) return {};
    return fromJSON(*stored);
}

void save(const LaunchedRecorders& recorders, const UserDefaults& defaults) {
    try {
        defaults.set(defaultsKey, toJSON(recorders));
    } catch (const std::exception& error) {
        meetingLog().error("Cannot store the launched recorders: %{public}s", {ProcessSpawner::logCategory(error)});
    }
}

}  // namespace auren::LaunchedRecorderList
