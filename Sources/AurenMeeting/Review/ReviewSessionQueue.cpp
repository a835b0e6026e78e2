// ReviewSession's own steps of its edit queue: refusing stale edits, what an
// operation shows before it is saved, and the undo stack's push.

#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Review/ReviewQueueRules.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"

namespace auren {

// Handles three parts of the edit queue: refusing stale operations, listing what an unsaved
// operation shows, and finding the reverts for an undo. Stale operations are gathered against
// externalVersion first and then dropped in one call, each with its own refusal as the error.
// ReviewQueueRules decides what is stale, what can be reverted and what runs ahead; the session
// supplies its queue, journal and saved projection.
void ReviewSession::refuseStaleQueuedChanges() {
    requireMainThread();
    std::vector<std::shared_ptr<Operation>> stale;
    for (const auto& operation : state_.queue) {
        if (ReviewQueueRules::isStale(*operation, state_.externalVersion)) stale.push_back(operation);
    }
    if (stale.empty()) return;
    dropQueued(stale, [](const Operation& operation) {
        return std::make_exception_ptr(AurenError::unavailable(ReviewQueueRules::staleRefusal(operation)));
    });
}

// An operation shows either its own optimistic actions or, for an undo, the reverts of its
// target's batches. Word edits show nothing here although they can be undone.
std::vector<ReviewSession::DisplayAction> ReviewSession::displayActions(const Operation& operation) const {
    requireMainThread();
    std::vector<DisplayAction> shown;
    if (operation.superseded && !operation.savedUnreloaded) return shown;
    if (Operation::isUndoable(operation.kind) && !std::holds_alternative<Operation::EditWords>(operation.kind)) {
        if (operation.undone) return shown;
        for (std::size_t index = 0; index < operation.optimistic.size(); ++index) {
            // The turn IDs are resolved anew on each call, because the shown labels may have
            // changed since the operation was queued.
            shown.emplace_back(resolve(operation.optimistic[index]), operation.optimisticIDs[index]);
        }
        return shown;
    }
    const auto* undo = std::get_if<Operation::Undo>(&operation.kind);
    if (!undo) return shown;
    const std::vector<std::string>* batches = nullptr;
    if (const auto* target = std::get_if<std::shared_ptr<Operation>>(&undo->target.value)) {
        const Operation& undone = **target;
        // That operation, marked undone, already shows nothing itself.
        if (!undone.lifecycle.isFinished() && !undone.superseded) return shown;
        // Reached once the undone operation has finished or been superseded; its batches then name
        // the edits to take back.
        batches = &undone.batches;
    } else {
        batches = &std::get<UndoEntry>(undo->target.value).batches;
    }
    for (SpeakerEditAction& revert : reverts(*batches)) shown.emplace_back(std::move(revert), newUUIDString());
    return shown;
}

// Applied edits come from the saved projection, not the shown one, so changes that are only
// displayed do not count as applied.
std::vector<SpeakerEditAction> ReviewSession::reverts(const std::vector<std::string>& batches) const {
    requireMainThread();
    std::set<std::string> applied;
    if (state_.savedProjection) {
        applied.insert(state_.savedProjection->appliedEditIDs.begin(), state_.savedProjection->appliedEditIDs.end());
    }
    return ReviewQueueRules::reverts(batches, state_.snapshot.journal.edits, applied);
}

bool ReviewSession::runsAhead(const Operation& operation) const {
    requireMainThread();
    return ReviewQueueRules::runsAhead(state_.queue, operation);
}

}  // namespace auren
