#pragma once

#include <functional>
#include <memory>

#include "AurenCore/Base/ThreadLocalScope.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

class ReviewOperation;
class ReviewSession;

// Carries out one operation of a review's edit queue on the session's main
// executor: returns once it succeeded, throws what it failed with.
using ReviewRunner = std::function<Task<void>(std::shared_ptr<ReviewSession>, std::shared_ptr<ReviewOperation>)>;

// The runner the review queue engine hands its operations to while the
// scope lives on the main executor's thread (tests script it with one).
struct ReviewRunnerTag;
using ReviewRunnerScope = ThreadLocalScope<ReviewRunnerTag, ReviewRunner>;

}  // namespace auren
