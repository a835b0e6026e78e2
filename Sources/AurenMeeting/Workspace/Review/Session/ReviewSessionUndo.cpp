// ReviewSession's one Undo for everything changed in the window, and the
// step that takes operations out of the edit queue unrun.

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

Task<void> ReviewSession::undo() {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();  // alive while the engine saves
    editability().requireEditable();

    // The newest change still in the queue, saving or waiting to.
    std::shared_ptr<Operation> target;
    for (auto at = editQueue_.operations().rbegin(); at != editQueue_.operations().rend(); ++at) {
        if ((*at)->undone || !Operation::isUndoable((*at)->kind)) continue;
        target = *at;
        break;
    }

    std::shared_ptr<Operation> operation;
    if (target) {
        target->undone = true;
        if (target->lifecycle == Operation::Lifecycle::queued()) {
            // Never started saving: nothing of it reaches a file.
            dropQueued({target}, [](const Operation&) { return std::exception_ptr(); });
            log().info("Session %{public}s: dropped an unsaved change (undo)", {state_.snapshot.manifest.id});
            co_return;
        }
        operation = queued(Operation::Undo{Operation::UndoTarget::operation(std::move(target))});
    } else {
        std::optional<UndoEntry> newest = undoStack_.popNewest();
        if (!newest) throw AurenError::invalidInput("There is no change in this window to undo.");
        UndoEntry entry = std::move(*newest);
        operation = queued(Operation::Undo{Operation::UndoTarget::saved(std::move(entry))});
    }
    co_await Operation::wait(std::move(operation));
}

void ReviewSession::dropQueued(const std::vector<std::shared_ptr<Operation>>& operations,
                               const std::function<std::exception_ptr(const Operation&)>& result) {
    requireMainThread();
    // A copy: finishing may let a waiter change what the caller handed in.
    const std::vector<std::shared_ptr<Operation>> dropped = operations;
    std::erase_if(editQueue_.operations(), [&](const std::shared_ptr<Operation>& queuedOperation) {
        return std::find(dropped.begin(), dropped.end(), queuedOperation) != dropped.end();
    });
    for (const std::shared_ptr<Operation>& operation : dropped) operation->finish(result(*operation));

    engine_->recomputeProjection(*this);
    queueChanged();
}

}  // namespace auren
