#pragma once

#include <functional>

#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"

namespace auren {

// The points where tests and hosts watch or break into a review's work; all
// empty in production. Given with the review's services.
struct ReviewHooks {
    // Every new operation's onFinish.
    std::function<void(ReviewOperation&)> operationFinished{};
    // Run before the labels are read again after a word change or a fix
    // revert; may throw, which counts as the read's failure.
    std::function<void()> beforeWordChangeReread{};
    // Before each write step of a word edit's, an undo's or a fix revert's
    // publication, on the worker pool (not of a head repair); taken as the
    // change is made. May throw.
    TranscriptPublisher::BeforeStep beforePublishStep{};
};

}  // namespace auren
