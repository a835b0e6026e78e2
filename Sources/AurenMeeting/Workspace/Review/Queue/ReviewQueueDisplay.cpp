// What the operations of a review's queue show before they are saved.

#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueDisplay.hpp"

#include <exception>
#include <set>
#include <utility>
#include <variant>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueRules.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditRules.hpp"

namespace auren {

std::vector<ReviewQueueDisplay::DisplayAction> ReviewQueueDisplay::displayActions(
    const ReviewOperation& operation) const {
    std::vector<DisplayAction> shown;
    if (operation.superseded && !operation.savedUnreloaded) return shown;
    // Word edits are undoable too but are kept out of this branch. They fall through to the undo
    // test below, which finds no Undo in them, so they add nothing to the labels.
    if (ReviewOperation::isUndoable(operation.kind) &&
        !std::holds_alternative<ReviewOperation::EditWords>(operation.kind)) {
        if (operation.undone) return shown;
        // The two lists are read by the same index, so optimisticIDs must hold at least as many
        // entries as optimistic; nothing here checks it.
        for (std::size_t index = 0; index < operation.optimistic.size(); ++index) {
            shown.emplace_back(reads_.shown.resolve(operation.optimistic[index]), operation.optimisticIDs[index]);
        }
        return shown;
    }
    const auto* undo = std::get_if<ReviewOperation::Undo>(&operation.kind);
    if (!undo) return shown;
    // Borrowed from the target operation or the undo entry, both reachable through the operation
    // for the whole call, so no list is copied.
    const std::vector<std::string>* batches = nullptr;
    if (const auto* target = std::get_if<std::shared_ptr<ReviewOperation>>(&undo->target.value)) {
        const ReviewOperation& undone = **target;
        // That operation, marked undone, already shows nothing itself.
        if (!undone.lifecycle.isFinished() && !undone.superseded) return shown;
        batches = &undone.batches;
    } else {
        batches = &std::get<ReviewUndoEntry>(undo->target.value).batches;
    }
    // The ids exist only in this result. A second call gives others, so a caller must pair id and
    // operation in the same pass, as recomputeProjection does.
    for (SpeakerEditAction& revert : reverts(*batches)) shown.emplace_back(std::move(revert), newUUIDString());
    return shown;
}

std::vector<SpeakerEditAction> ReviewQueueDisplay::reverts(const std::vector<std::string>& batches) const {
    // Taken from the saved projection, not the shown one, so an edit that is only optimistic is
    // never reverted here. Without a saved projection the set stays empty and no revert comes out.
    std::set<std::string> applied;
    if (reads_.savedProjection) {
        applied.insert(reads_.savedProjection->appliedEditIDs.begin(), reads_.savedProjection->appliedEditIDs.end());
    }
    return ReviewQueueRules::reverts(batches, reads_.snapshot.journal.edits, applied);
}

bool ReviewQueueDisplay::runsAhead(const ReviewOperation& operation) const {
    return ReviewQueueRules::runsAhead(reads_.queue, operation);
}

std::vector<std::string> ReviewQueueDisplay::unsavedWordEdits() const {
    std::vector<std::string> texts;
    for (const auto& operation : reads_.queue) {
        if (operation->lifecycle.isFinished()) continue;
        if (const auto* edit = std::get_if<ReviewOperation::EditWords>(&operation->kind)) {
            texts.push_back(ReviewWordEditRules::typed(edit->request));
        }
    }
    return texts;
}

std::vector<ReviewFailedWordEdit> ReviewQueueDisplay::failedWordEditsAtClose() const {
    std::vector<ReviewFailedWordEdit> failed;
    for (const auto& operation : reads_.closingWordEdits) {
        if (!operation->lifecycle.isFinished() || operation->wordEditResult) continue;
        // The result has two layers: an empty optional means no outcome was recorded, and a null
        // exception pointer inside it means success. Only a real exception passes on to be
        // reported.
        if (!operation->result || !*operation->result) continue;
        const std::exception_ptr error = *operation->result;
        if (errorIs<CancellationError>(error)) continue;
        const auto* edit = std::get_if<ReviewOperation::EditWords>(&operation->kind);
        if (!edit) continue;
        failed.push_back({ReviewWordEditRules::typed(edit->request), errorDescription(error)});
    }
    if (reads_.refusedAtClose) failed.push_back(*reads_.refusedAtClose);
    return failed;
}

}  // namespace auren
