// ReviewSession's common path of speaker-label changes: a batch resolved,
// cleaned and checked on the shown labels before it is queued as one edit.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"
#include "AurenMeeting/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

// Turns a batch of speaker-label actions into one queued edit and waits until that operation is
// done. The turn IDs are first mapped by resolve to the turns now shown, then the batch is cleaned
// and tried out by validate, so a refusal is thrown before anything is queued. A batch that would
// change nothing on the current projection returns without queueing. All steps need the main
// thread.
Task<void> ReviewSession::apply(std::vector<SpeakerEditAction> actions, bool requireCompleteJournal) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();  // alive while the engine saves
    editability().requireEditable();

    std::vector<SpeakerEditAction> resolved;
    resolved.reserve(actions.size());
    for (const SpeakerEditAction& action : actions) resolved.push_back(resolve(action));
    resolved = SpeakerEditor::cleaned(resolved);

    validate(resolved);
    if (state_.projection && SpeakerEditor::changesNothing(resolved, *state_.projection)) co_return;

    std::shared_ptr<Operation> operation = queued(Operation::Edit{resolved, requireCompleteJournal}, resolved);
    co_await Operation::wait(std::move(operation));
}

// Works on a copy and rewrites the turn IDs of the four kinds below; an action of another kind
// comes back as it was.
SpeakerEditAction ReviewSession::resolve(const SpeakerEditAction& action) const {
    requireMainThread();
    SpeakerEditAction result = action;
    const auto resolveAll = [&](std::vector<std::string>& turnIDs) {
        for (std::string& id : turnIDs) id = shown().resolvedTurnID(id);
    };
    using A = SpeakerEditAction;
    if (auto* reassign = std::get_if<A::ReassignTurns>(&result.value)) {
        resolveAll(reassign->turnIDs);
    } else if (auto* split = std::get_if<A::SplitTurn>(&result.value)) {
        split->turnID = shown().resolvedTurnID(split->turnID);
    } else if (auto* created = std::get_if<A::NewSpeaker>(&result.value)) {
        resolveAll(created->turnIDs);
    } else if (auto* excluded = std::get_if<A::ExcludeFromEnrollment>(&result.value)) {
        resolveAll(excluded->turnIDs);
    }
    return result;
}

// Tries the actions in order on a copy of the projection, each on the result of those before it,
// so a later action may build on an earlier one. Without a projection there is nothing to try them
// on and the batch passes.
void ReviewSession::validate(const std::vector<SpeakerEditAction>& actions) const {
    requireMainThread();
    if (!state_.projection) return;
    SpeakerProjection trial = *state_.projection;
    for (const SpeakerEditAction& action : actions) {
        if (std::holds_alternative<SpeakerEditAction::Revert>(action.value)) {
            throw AurenError::invalidInput("Use Undo to take back a change.");
        }
        // The new ID tells this action's own refusal apart from stale edits the projection already
        // carried.
        const std::string editID = newUUIDString();
        SpeakerProjection next = trial.applying(action, editID);
        const auto refused = std::find_if(next.staleEdits.begin(), next.staleEdits.end(),
                                          [&](const StaleEdit& stale) { return stale.editID == editID; });
        // The refusal is built from trial, the labels as they stood before this action.
        if (refused != next.staleEdits.end()) throw SpeakerEditor::refusal(action, refused->reason, trial);
        trial = std::move(next);
    }
}

}  // namespace auren
