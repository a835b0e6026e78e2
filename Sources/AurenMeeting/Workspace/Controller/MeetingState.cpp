/*
 * Finds the followed session by trying each alternative in turn; an empty result means Idle, or a
 * Failed whose own ID is empty.
 */
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

std::optional<std::string> MeetingState::sessionID() const {
    if (const auto* starting = as<Starting>()) return starting->sessionID;
    if (const auto* active = as<Active>()) return active->sessionID;
    if (const auto* finishing = as<Finishing>()) return finishing->sessionID;
    if (const auto* failed = as<Failed>()) return failed->sessionID;
    return std::nullopt;
}

}  // namespace auren
