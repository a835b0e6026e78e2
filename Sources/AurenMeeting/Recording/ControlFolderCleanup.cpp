/*
 * Both steps are delegated to ControlInbox, and the marker is removed only once the removal of
 * leftovers has returned.
 */
#include "AurenMeeting/Recording/ControlFolderCleanup.hpp"

#include "AurenMeeting/Control/ControlInbox.hpp"

namespace auren {

void cleanControlFolder(const std::filesystem::path& session, const SystemEnv& env) {
    ControlInbox::removeLeftovers(session, env);
    ControlInbox::removeClosedMarker(session, env);
}

}  // namespace auren
