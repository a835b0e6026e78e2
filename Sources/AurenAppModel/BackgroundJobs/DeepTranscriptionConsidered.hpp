#pragma once

#include <optional>
#include <set>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// What the defaults keep of the final transcripts the app queues by itself:
// since when they are on, and the meetings already queued once (a meeting
// the user took off the queue, or whose pass failed, is not queued again by
// itself). Read and written on the main executor.
namespace DeepTranscriptionConsidered {

inline constexpr const char* enabledSinceKey = "deepTranscriptionEnabledSince";
// A JSON array of session IDs.
inline constexpr const char* key = "deepTranscriptionConsidered";

// The moment final transcripts were last switched on (seconds since 1970),
// to the whole second as meetings are dated; none when never, or not a
// finite number.
std::optional<Date> enabledSince(const UserDefaults& defaults);
// The meetings queued once; the strings of the stored array.
std::set<std::string> load(const UserDefaults& defaults);
// `added` join them; with `present`, those not in it leave them. A store
// that fails is logged and the set stays as it was.
void add(const UserDefaults& defaults, const std::set<std::string>& added,
         const std::optional<std::set<std::string>>& present);

}  // namespace DeepTranscriptionConsidered

}  // namespace auren
