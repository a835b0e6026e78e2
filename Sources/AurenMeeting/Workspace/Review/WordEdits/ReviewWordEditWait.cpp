// The wait of the command that queued a word edit.

#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditWait.hpp"

#include <exception>
#include <utility>

namespace auren {

ReviewWordEditWait::Waiter ReviewWordEditWait::waiter(std::shared_ptr<ReviewOperation> operation,
                                                      Committed committed) {
    return [operation = std::move(operation), committed = std::move(committed)]() {
        return waited(operation, committed);
    };
}

Task<std::optional<ReviewWordEdit>> ReviewWordEditWait::waited(std::shared_ptr<ReviewOperation> operation,
                                                               Committed committed) {
    std::exception_ptr failure;
    try {
        co_await ReviewOperation::wait(operation);
    } catch (...) {
        failure = std::current_exception();
    }
    // A saved edit reaches the window even when a later step failed.
    if (operation->wordEditResult && committed) committed(*operation->wordEditResult);
    if (failure) std::rethrow_exception(failure);
    co_return operation->wordEditResult;
}

}  // namespace auren
