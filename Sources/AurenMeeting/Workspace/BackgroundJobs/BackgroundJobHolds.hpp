#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "AurenCore/Base/Date.hpp"

namespace auren {

// What may hold one job kind back at one look of the coordinator, built for
// each kind at each pass. The fields are in the order a caller lists them.
struct BackgroundJobHolds {
    bool meetingBusy = false;                 // a meeting is being recorded or processed
    std::set<std::string> inUse;              // session IDs the app has open or in use elsewhere
    std::map<std::string, Date> delayedUntil; // this kind's failed sessions, not to be retried before their time
    std::optional<Date> retryAfter;           // the whole kind waits until then
    std::optional<std::string> running;       // the session ID of this kind's job running now
    bool askedForWaiting = false;             // some kind has asked-for work waiting
    Date now{};                               // the time of this pass

    // True when the whole kind may be asked for work: no `retryAfter`, or
    // one not later than `now`.
    bool retryOver() const { return !retryAfter || *retryAfter <= now; }

    // True when `sessionID` may be tried again: no delay entry, or one not
    // later than `now`.
    bool delayOver(const std::string& sessionID) const {
        const auto entry = delayedUntil.find(sessionID);
        return entry == delayedUntil.end() || entry->second <= now;
    }

    bool operator==(const BackgroundJobHolds&) const = default;
};

}  // namespace auren
