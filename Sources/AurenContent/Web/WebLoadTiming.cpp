/*
 * Supplies the clocks used while a page loads and works out when article reading is attempted.
 * Both clocks share one sleep, which reports cancellation as an exception.
 */
#include "AurenContent/Web/WebLoadTiming.hpp"

#include <algorithm>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

namespace WebLoadTimingSleep {

Task<void> sleepOrCancel(std::shared_ptr<TaskTimer> timer, WebLoadTiming::Duration duration) {
    const std::stop_token token = co_await currentToken();
    // A task that is already cancelled throws here, before any sleep is started.
    if (token.stop_requested()) throw CancellationError();
    const bool reached = co_await sleepFor(std::move(timer), duration);
    // Turns an early wake-up into an exception, so callers need not check a flag.
    if (!reached) throw CancellationError();
}

}  // namespace WebLoadTimingSleep

WebLoadTiming::LoadClock WebLoadTiming::LoadClock::on(std::shared_ptr<TaskTimer> timer) {
    return LoadClock{
        .now = [timer] { return timer->now(); },
        .sleep = [timer](Duration duration) { return WebLoadTimingSleep::sleepOrCancel(timer, duration); },
    };
}

WebLoadTiming::LoadClock WebLoadTiming::LoadClock::continuous(const SystemEnv& env) {
    std::shared_ptr<TaskTimer> timer = env.workers().timer();
    return LoadClock{
        .now = env.bootNow,
        .sleep = [timer](Duration duration) { return WebLoadTimingSleep::sleepOrCancel(timer, duration); },
    };
}

std::vector<WebLoadTiming::Duration> WebLoadTiming::attemptSchedule(Duration settle, Duration retryWindow) {
    const Duration s = std::max(settle, Duration::zero());
    const Duration w = std::max(retryWindow, Duration::zero());
    const Duration end = s + w;
    std::vector<Duration> offsets{s};
    // With a settle of zero the step would be zero and the loop would never end.
    if (s > Duration::zero()) {
        for (Duration t = 2 * s; t < end; t += s) offsets.push_back(t);
    }
    // Settle 2 s and window 3 s give 2, 4 and 5 s; with a window of zero the end equals the first
    // offset and is not repeated.
    if (offsets.back() < end) offsets.push_back(end);
    return offsets;
}

}  // namespace auren
