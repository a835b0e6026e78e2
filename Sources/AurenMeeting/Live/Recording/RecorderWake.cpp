/*
 * Parks one waiting task on a resolver that a signal, a timer or a stop request may resolve,
 * whichever comes first. The mutex guards both the parked resolver and the flag for a signal that
 * found nobody waiting, so a send lands in one or the other. A wait that parked cancels its timer
 * and clears the resolver on its way out.
 */
#include "AurenMeeting/Live/Recording/RecorderWake.hpp"

#include <stop_token>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

void RecorderWake::send() {
    std::optional<Resolver<void>> waiter;
    {
        MutexLock lock(mutex_);
        waiter = std::exchange(waiter_, std::nullopt);
        if (!waiter) {
            pending_ = true;
            return;
        }
    }
    // A wait its deadline ended already keeps the signal for the next one.
    if (!waiter->resolve()) {
        MutexLock lock(mutex_);
        pending_ = true;
    }
}

bool RecorderWake::takeOrPark(const Resolver<void>& resolver) {
    MutexLock lock(mutex_);
    if (std::exchange(pending_, false)) return true;
    waiter_ = resolver;
    return false;
}

void RecorderWake::unpark() {
    MutexLock lock(mutex_);
    waiter_.reset();
}

Task<void> RecorderWake::waitUntil(std::shared_ptr<TaskTimer> timer, BootClock::time_point deadline) {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) co_return;
    auto made = makePending<void>();
    if (takeOrPark(made.first)) co_return;
    // Parking comes before the timer is set, so a signal sent in between already resolves this
    // wait.
    const auto cancelTimer = timer->schedule(deadline, [resolver = made.first] { resolver.resolve(); });
    {
        std::stop_callback onStop(token, [weak = made.first.weak()] { weak.resolve(); });
        try {
            co_await std::move(made.second);
        } catch (const CancellationError&) {
            // The timer dropped the wait: the loop looks again all the same.
        }
    }
    cancelTimer();
    unpark();
}

}  // namespace auren
