/*
 * Creates operations, settles them and passes the outcome to those awaiting it. wait() either
 * answers from the stored result or leaves a resolver in waiters_, which finish() later empties.
 * The order inside finish() matters: stage and result first, then onFinish, then the waiters.
 */
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"

#include <utility>

#include "AurenCore/Base/UUID.hpp"

namespace auren {

bool ReviewOperation::isUndoable(const Kind& kind) noexcept {
    return std::holds_alternative<Edit>(kind) || std::holds_alternative<Link>(kind) ||
           std::holds_alternative<AssignPerson>(kind) || std::holds_alternative<ConfirmAll>(kind) ||
           std::holds_alternative<MarkSelf>(kind) || std::holds_alternative<EditWords>(kind);
}

std::shared_ptr<ReviewOperation> ReviewOperation::make(Kind kind, std::int64_t basis, std::optional<std::string> runID,
                                                       std::vector<SpeakerEditAction> optimistic) {
    std::vector<std::string> ids;
    ids.reserve(optimistic.size());
    for (std::size_t index = 0; index < optimistic.size(); ++index) ids.push_back(newUUIDString());
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<ReviewOperation>(
        new ReviewOperation(std::move(kind), basis, std::move(runID), std::move(optimistic), std::move(ids)));
}

ReviewOperation::ReviewOperation(Kind kind, std::int64_t basis, std::optional<std::string> runID,
                                 std::vector<SpeakerEditAction> optimistic, std::vector<std::string> optimisticIDs)
    : kind(std::move(kind)),
      basis(basis),
      runID(std::move(runID)),
      optimistic(std::move(optimistic)),
      optimisticIDs(std::move(optimisticIDs)) {}

void ReviewOperation::finish(std::exception_ptr error) {
    switch (lifecycle.stage) {
        case Lifecycle::Stage::queued: lifecycle = Lifecycle::finished(false); break;
        case Lifecycle::Stage::running: lifecycle = Lifecycle::finished(true); break;
        case Lifecycle::Stage::finished: break;
    }
    // Stored before the callback runs, so a wait() begun from there answers at once and leaves no
    // resolver behind.
    result = error;
    if (onFinish) {
        // A copy: the callback may set another one.
        const auto call = onFinish;
        call(*this);
    }
    // Taken out first, so finishing again finds an empty list and resumes nobody twice.
    auto waiters = std::exchange(waiters_, {});
    for (const auto& waiter : waiters) {
        if (error) {
            waiter.fail(error);
        } else {
            waiter.resolve();
        }
    }
}

Task<void> ReviewOperation::wait(std::shared_ptr<ReviewOperation> operation) {
    // Two levels: an empty optional means unfinished, while a null pointer inside it means
    // success.
    if (operation->result) {
        if (*operation->result) std::rethrow_exception(*operation->result);
        co_return;
    }
    auto made = makePending<void>();
    operation->waiters_.push_back(std::move(made.first));
    // Drops this coroutine's reference before it suspends. Kept, it would form a cycle: the
    // operation holds the resolver, and the suspended frame would hold the operation.
    operation.reset();
    co_await std::move(made.second);
}

}  // namespace auren
