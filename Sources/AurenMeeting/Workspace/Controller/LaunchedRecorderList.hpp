#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

class UserDefaults;

// The launched recorders the app remembers across its restarts: session ID
// to [process id, start time in microseconds since 1970].
using LaunchedRecorders = std::map<std::string, std::vector<std::int64_t>>;

// The app's record of the recorders it launched, kept in the user's
// defaults under "meeting.launchedRecorders" as a JSON object of session ID
// to [pid, start time].
namespace LaunchedRecorderList {

inline constexpr std::string_view defaultsKey = "meeting.launchedRecorders";

// The entries of a stored value: none unless it is an object; an entry
// whose value is not an array of integers (each within 64 bits) is dropped.
// Whether the numbers make sense is for the pruning to judge.
LaunchedRecorders fromJSON(const nlohmann::json& value);
nlohmann::json toJSON(const LaunchedRecorders& recorders);

// The stored list; empty when the key, or the file, is missing or unreadable.
LaunchedRecorders load(const UserDefaults& defaults);
// Stores the whole list under the key, replacing the old value. Never
// fails: defaults that cannot be written are logged and left as they are.
void save(const LaunchedRecorders& recorders, const UserDefaults& defaults);

}  // namespace LaunchedRecorderList

}  // namespace auren
