/*
 * Delegates both removals to `ControlInbox`, request files first and the closed marker last, with
 * the same `env`.
 */
#include "AurenMeeting/Live/Recording/ControlFolderCleanup.hpp"

#include "AurenMeeting/Live/Control/ControlInbox.hpp"

namespace auren {

void cleanControlFolder(const std::filesystem::path& session, const SystemEnv& env) {
    ControlInbox::removeLeftovers(session, env);
    ControlInbox::removeClosedMarker(session, env);
}

}  // namespace auren
