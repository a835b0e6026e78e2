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
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

Task<void> ReviewSession::apply(std::vector<SpeakerEditAction> actions, bool requireCompleteJournal) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();  // alive while the engine saves
    editability().requireEditable();

    std::vector<SpeakerEditAction> resolved;
    resolved.reserve(actions.size());
    for (const SpeakerEditAction& action : actions) resolved.push_back(shown().resolve(action));
    resolved = SpeakerEditor::cleaned(resolved);

    shown().validate(resolved);
    if (state_.projection && SpeakerEditor::changesNothing(resolved, *state_.projection)) co_return;

    std::shared_ptr<Operation> operation = queued(Operation::Edit{resolved, requireCompleteJournal}, resolved);
    co_await Operation::wait(std::move(operation));
}

}  // namespace auren
