// The meeting controller's two services of the meeting views: the
// interrupted recordings and the removal of a session's derived files.
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"

#include <chrono>
#include <utility>

#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionArchiveLocks.hpp"

namespace auren {

LaunchedTask<std::vector<SessionSummary>> MeetingController::interruptedSessions(std::set<std::string> excluding) {
    return auren::launch(main_, listing_->interrupted(std::move(excluding), now_()));
}

void MeetingController::cleanUpDerived(const std::filesystem::path& session, const SystemEnv& env) {
    // Taken without waiting: another process's lease refuses at once.
    std::shared_ptr<ProcessingLease> lease =
        SessionArchive::acquireProcessingLease(session, std::chrono::nanoseconds{0}, env);
    try {
        AtomicFile::removeTree({"derived"}, session, env);
    } catch (...) {
        lease.reset();
        throw;
    }
}

}  // namespace auren
