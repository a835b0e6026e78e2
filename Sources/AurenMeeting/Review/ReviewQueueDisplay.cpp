// What the operations of a review's queue show before they are saved.

#include "AurenMeeting/Review/ReviewQueueDisplay.hpp"

#include <set>
#include <utility>
#include <variant>

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Review/ReviewQueueRules.hpp"

namespace auren {

// Works out which speaker edits one queued operation shows before it is saved, each paired with an
// edit ID. An undoable operation other than a word edit shows its own optimistic actions, an undo
// shows revert actions for its target's batches, and anything else shows nothing. Everything is
// read through reads_, while the choice of reverts and the running order are left to
// ReviewQueueRules.
std::vector<ReviewQueueDisplay::DisplayAction> ReviewQueueDisplay::displayActions(
    const ReviewOperation& operation) const {
    std::vector<DisplayAction> shown;
    if (operation.superseded && !operation.savedUnreloaded) return shown;
    if (ReviewOperation::isUndoable(operation.kind) &&
        !std::holds_alternative<ReviewOperation::EditWords>(operation.kind)) {
        if (operation.undone) return shown;
        for (std::size_t index = 0; index < operation.optimistic.size(); ++index) {
            // Both lists are read by the same index, so optimisticIDs needs at least as many
            // entries as optimistic. These IDs stay the same from call to call, while the reverts
            // of an undo get new ones each time.
            shown.emplace_back(reads_.shown.resolve(operation.optimistic[index]), operation.optimisticIDs[index]);
        }
        return shown;
    }
    const auto* undo = std::get_if<ReviewOperation::Undo>(&operation.kind);
    if (!undo) return shown;
    const std::vector<std::string>* batches = nullptr;
    if (const auto* target = std::get_if<std::shared_ptr<ReviewOperation>>(&undo->target.value)) {
        const ReviewOperation& undone = **target;
        // That operation, marked undone, already shows nothing itself.
        if (!undone.lifecycle.isFinished() && !undone.superseded) return shown;
        batches = &undone.batches;
    } else {
        batches = &std::get<ReviewUndoEntry>(undo->target.value).batches;
    }
    for (SpeakerEditAction& revert : reverts(*batches)) shown.emplace_back(std::move(revert), newUUIDString());
    return shown;
}

std::vector<SpeakerEditAction> ReviewQueueDisplay::reverts(const std::vector<std::string>& batches) const {
    std::set<std::string> applied;
    if (reads_.savedProjection) {
        // Without a saved projection the set stays empty, so no edit counts as applied.
        applied.insert(reads_.savedProjection->appliedEditIDs.begin(), reads_.savedProjection->appliedEditIDs.end());
    }
    return ReviewQueueRules::reverts(batches, reads_.snapshot.journal.edits, applied);
}

bool ReviewQueueDisplay::runsAhead(const ReviewOperation& operation) const {
    return ReviewQueueRules::runsAhead(reads_.queue, operation);
}

}  // namespace auren
