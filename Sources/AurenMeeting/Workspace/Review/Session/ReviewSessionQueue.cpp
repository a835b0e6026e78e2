// ReviewSession's own step of its edit queue: refusing stale edits.

#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

// Finishes queued operations that the queue's external version has made stale with a refusal,
// through dropQueued, so that they leave the queue unrun.
void ReviewSession::refuseStaleQueuedChanges() {
    requireMainThread();
    std::vector<std::shared_ptr<Operation>> stale;
    // Collected first, because dropQueued erases from the very list walked here.
    for (const auto& operation : editQueue_.operations()) {
        if (ReviewQueueRules::isStale(*operation, editQueue_.externalVersion())) stale.push_back(operation);
    }
    if (stale.empty()) return;
    dropQueued(stale, [](const Operation& operation) {
        return std::make_exception_ptr(AurenError::unavailable(ReviewQueueRules::staleRefusal(operation)));
    });
}

}  // namespace auren
