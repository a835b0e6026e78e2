#pragma once

#include <functional>
#include <memory>

#include "AurenCore/Concurrency/SharedDeadline.hpp"
#include "AurenCore/Concurrency/TimedOutcome.hpp"

namespace auren {

// How a bounded wait (awaitWithTimeout, blocking or awaitable) may end
// before its limit, and what becomes of a value that comes too late. The
// defaults: the caller's stop ends the wait, no shared deadline, a late
// value is dropped.
template <class T>
struct TimeoutOptions {
    // Whether the caller's stop (the awaiting task's cancellation) ends the
    // wait as cancelled; when false it is left for the caller to see after.
    bool cancellable = true;
    // A shared instant at which the wait also ends, as timed out.
    std::shared_ptr<SharedDeadline> deadline;
    // Given, exactly once, a value the operation still yields after the
    // wait ended.
    std::function<void(typename TimedOutcome<T>::Value)> discardingLate;
};

}  // namespace auren
