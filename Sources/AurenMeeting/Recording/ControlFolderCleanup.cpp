#include "AurenMeeting/Recording/ControlFolderCleanup.hpp"

#include "AurenMeeting/Control/ControlInbox.hpp"

namespace auren {

void cleanControlFolder(const std::filesystem::path& session) {
    ControlInbox::removeLeftovers(session);
    ControlInbox::removeClosedMarker(session);
}

}  // namespace auren
