// The meeting controller's registry of sessions in use, and its two services
// of the meeting views: the interrupted recordings and the removal of a
// session's derived files.
#include "AurenMeeting/Controller/MeetingController.hpp"

#include <chrono>
#include <utility>

#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionArchiveLocks.hpp"

namespace auren {

// Claims a session only when it is free; a use already recorded keeps its text. The automatic
// relabel claims in the same map, so the two exclude each other.
bool MeetingController::beginUsing(const std::string& id, const std::string& use) {
    if (sessionsInUse_.contains(id)) return false;
    sessionsInUse_.emplace(id, use);
    onSessionsInUseChanged_();
    return true;
}

// Claims what is free and skips the rest, so the result may be smaller than the request. With a
// and b asked for and b in use, it returns only a, and the caller should later end only that one.
// An id listed twice is claimed once, and observers are told once for the whole batch.
std::set<std::string> MeetingController::beginUsing(const std::vector<std::string>& ids, const std::string& use) {
    std::set<std::string> recorded;
    for (const std::string& id : ids) {
        if (sessionsInUse_.emplace(id, use).second) recorded.insert(id);
    }
    if (!recorded.empty()) onSessionsInUseChanged_();
    return recorded;
}

// Changes the text of a use without releasing the session in between, so no one else can claim it
// during the change. It never creates a use.
bool MeetingController::continueUsing(const std::string& id, const std::string& use) {
    const auto found = sessionsInUse_.find(id);
    if (found == sessionsInUse_.end()) return false;
    found->second = use;
    onSessionsInUseChanged_();
    return true;
}

void MeetingController::endUsing(const std::string& id) { removeUse(id); }

// Ending a use that is not recorded does nothing, so a second call is harmless. A real end also
// refreshes the naming offer, because the work just finished may have changed the listing.
void MeetingController::removeUse(const std::string& id) {
    if (sessionsInUse_.erase(id) == 0) return;
    onSessionsInUseChanged_();
    refreshNamingOffer();
}

std::optional<std::string> MeetingController::use(const std::string& of) const {
    const auto found = sessionsInUse_.find(of);
    if (found == sessionsInUse_.end()) return std::nullopt;
    return found->second;
}

LaunchedTask<std::vector<SessionSummary>> MeetingController::interruptedSessions(std::set<std::string> excluding) {
    // Captures nothing, as the coroutine outlives this lambda object; everything arrives by value
    // and stays in its frame.
    auto listing = [](SessionLister lister, std::filesystem::path root, Date at, std::shared_ptr<SessionCatalogCache> cache,
                      std::set<std::string> excluded) -> Task<std::vector<SessionSummary>> {
        Task<std::vector<SessionSummary>> reading = listOffMain(std::move(lister), std::move(root), at, std::move(cache));
        const std::vector<SessionSummary> rows = co_await std::move(reading);
        std::vector<SessionSummary> interrupted;
        for (const SessionSummary& row : rows) {
            if (row.state == SessionState::interrupted && !excluded.contains(row.id)) interrupted.push_back(row);
        }
        co_return interrupted;
    };
    return auren::launch(main_, listing(listSessions_, root_, now_(), catalogCache_, std::move(excluding)));
}

void MeetingController::cleanUpDerived(const std::filesystem::path& session) {
    // Taken without waiting: another process's lease refuses at once.
    std::shared_ptr<ProcessingLease> lease = SessionArchive::acquireProcessingLease(session, std::chrono::nanoseconds{0});
    try {
        AtomicFile::removeTree({"derived"}, session);
    } catch (...) {
        // Gives the lease back before the error reaches the caller; on success it is held until
        // the method returns, so the removal runs wholly under it.
        lease.reset();
        throw;
    }
}

}  // namespace auren
