/*
 * Keeps three independent one-shot timers that each end in the same pass callback. All go through
 * one helper that returns the cancellation, and a stored cancellation means that wait is armed;
 * each firing clears it before the pass runs, so the pass can arm it anew.
 */
#include "AurenAppModel/BackgroundJobs/AppBackgroundJobWakes.hpp"

#include <algorithm>
#include <utility>

namespace auren {

std::shared_ptr<AppBackgroundJobWakes> AppBackgroundJobWakes::make(std::shared_ptr<Executor> main,
                                                                   std::shared_ptr<TaskTimer> timer,
                                                                   std::function<void()> pass) {
    return std::make_shared<AppBackgroundJobWakes>(Private{}, std::move(main), std::move(timer), std::move(pass));
}

AppBackgroundJobWakes::~AppBackgroundJobWakes() {
    for (const auto* cancel : {&cancelEvery_, &cancelLock_, &cancelRetry_}) {
        if (*cancel) (*cancel)();
    }
}

std::function<void()> AppBackgroundJobWakes::after(BootClock::duration after,
                                                   std::function<void(AppBackgroundJobWakes&)> fired) {
    if (!timer_) return nullptr;
    return timer_->schedule(timer_->now() + after, [weak = weak_from_this(), main = main_, fired = std::move(fired)] {
        // The timer's call only posts; the object is locked and touched on the main executor.
        main->post([weak, fired] {
            if (const auto self = weak.lock()) fired(*self);
        });
    });
}

void AppBackgroundJobWakes::passEvery(std::chrono::seconds every) {
    if (cancelEvery_) std::exchange(cancelEvery_, nullptr)();
    cancelEvery_ = after(every, [every](AppBackgroundJobWakes& self) {
        self.cancelEvery_ = nullptr;
        // Arms the next wait before the pass runs.
        self.passEvery(every);
        if (self.pass_) self.pass_();
    });
}

void AppBackgroundJobWakes::lockHeld(bool held, std::chrono::seconds wait) {
    // Repeated calls do not push an armed wait back, and a call with `held` false does not cancel
    // it.
    if (!held || cancelLock_) return;
    cancelLock_ = after(wait, [](AppBackgroundJobWakes& self) {
        self.cancelLock_ = nullptr;
        if (self.pass_) self.pass_();
    });
}

void AppBackgroundJobWakes::retryAt(std::optional<Date> due, Date now) {
    // The same date while still armed changes nothing.
    if (due == retryFor_ && (cancelRetry_ || !due)) return;
    if (cancelRetry_) std::exchange(cancelRetry_, nullptr)();
    retryFor_.reset();
    if (!due) return;
    // Rounded up so the wait is not cut short; a date already past gives zero.
    cancelRetry_ = after(std::chrono::ceil<BootClock::duration>(std::max(Date::duration::zero(), *due - now)),
                         [](AppBackgroundJobWakes& self) {
                             self.cancelRetry_ = nullptr;
                             self.retryFor_.reset();
                             if (self.pass_) self.pass_();
                         });
    if (cancelRetry_) retryFor_ = due;
}

}  // namespace auren
