// A review's common path of speaker-label changes: a batch resolved,
// cleaned and checked on the shown labels before it is queued as one edit.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

Task<void> ReviewSpeakerEdits::apply(std::vector<SpeakerEditAction> actions, bool requireCompleteJournal) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the engine saves
    session_.editability().requireEditable();

    std::vector<SpeakerEditAction> resolved;
    resolved.reserve(actions.size());
    for (const SpeakerEditAction& action : actions) resolved.push_back(session_.shown().resolve(action));
    resolved = SpeakerEditor::cleaned(resolved);

    session_.shown().validate(resolved);
    if (session_.state().projection && SpeakerEditor::changesNothing(resolved, *session_.state().projection)) co_return;

    std::shared_ptr<Operation> operation = session_.queued(Operation::Edit{resolved, requireCompleteJournal}, resolved);
    co_await Operation::wait(std::move(operation));
}

}  // namespace auren
