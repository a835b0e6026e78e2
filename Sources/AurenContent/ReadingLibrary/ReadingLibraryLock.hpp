#pragma once

#include <functional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The one lock under which every file of the Reading list's store changes,
// across threads and processes: a lock of the process first, then an
// exclusive flock on ".library.lock" in the store folder (0600, waiting as
// long as another holder keeps it), or, on a volume without file locks, the
// output reservation ".library.reservation", which does not wait.
namespace ReadingLibraryLock {

inline constexpr const char* lockName = ".library.lock";
inline constexpr const char* reservationName = ".library.reservation";

// Runs `body` under the lock and gives it back afterwards, whatever `body`
// did. Throws AurenError io "Could not lock the Reading list (<lock file>):
// <reason>", or unavailable "The Reading list is being saved by another copy
// of Murmel, so it was not saved now: <reason>" when another live process
// holds the reservation.
void run(const SystemEnv& env, const std::string& folder, const std::string& index,
         const std::function<void()>& body);

}  // namespace ReadingLibraryLock

}  // namespace auren
