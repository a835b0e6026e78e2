#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"

namespace auren {

// The wait of the command that queued a word edit: told about the saved edit
// before any later error. Keeps no state.
struct ReviewWordEditWait {
    // Told about a saved word edit before its waiter returns or throws.
    using Committed = std::function<void(const ReviewWordEdit&)>;
    // Awaits a queued word edit on the main executor: calls `committed`
    // with the saved edit when there is one, then returns it (absent when
    // nothing was saved) or rethrows the save's error.
    using Waiter = std::function<Task<std::optional<ReviewWordEdit>>()>;

    // The waiter of a queued word edit.
    static Waiter waiter(std::shared_ptr<ReviewOperation> operation, Committed committed = {});

private:
    static Task<std::optional<ReviewWordEdit>> waited(std::shared_ptr<ReviewOperation> operation,
                                                      Committed committed);
};

}  // namespace auren
