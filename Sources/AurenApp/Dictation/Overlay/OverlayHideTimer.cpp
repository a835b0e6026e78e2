/*
 * Hides the overlay after a delay in two hops: the timer's callback only posts to the main
 * executor, and the posted task does the hiding. Every `cancel`, including the one that opens
 * `schedule`, advances a generation number in the shared state, and a task holding an older number
 * does nothing.
 */
#include "AurenApp/Dictation/Overlay/OverlayHideTimer.hpp"

#include <utility>

#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

// The hide scheduled last: touched on the main executor only.
struct OverlayHideTimer::State {
    std::uint64_t generation = 0;
    std::function<void()> cancelTimer;
};

OverlayHideTimer::OverlayHideTimer(Request request)
    : overlay_(request.overlay),
      main_(request.main),
      timer_(std::move(request.timer)),
      state_(std::make_shared<State>()) {}

OverlayHideTimer::~OverlayHideTimer() { cancel(); }

void OverlayHideTimer::schedule(int token, BootClock::duration delay, std::function<void(int)> done) {
    cancel();
    // Read after `cancel` has advanced it: the first schedule holds 1, a second holds 2, and the
    // first one's task then returns early.
    const std::uint64_t generation = state_->generation;
    const std::weak_ptr<State> weakState = state_;
    DictationOverlay* overlay = &overlay_;
    Executor* main = &main_;
    state_->cancelTimer = timer_->schedule(timer_->now() + delay, [weakState, generation, overlay, main, token,
                                                                   done = std::move(done)]() mutable {
        main->post([weakState, generation, overlay, token, done = std::move(done)] {
            const std::shared_ptr<State> state = weakState.lock();
            // Cancelled, replaced, or the timer is gone with its overlay.
            if (!state || state->generation != generation) return;
            // Cleared before `done` runs, so `pending` is already false there and `done` may
            // schedule again.
            state->cancelTimer = nullptr;
            ++state->generation;
            overlay->hideIfUnchanged(token);
            if (done) done(token);
        });
    });
}

void OverlayHideTimer::cancel() {
    ++state_->generation;
    // Emptied before the call, so a repeated cancel does not invoke it twice.
    if (const std::function<void()> cancelTimer = std::exchange(state_->cancelTimer, nullptr)) cancelTimer();
}

bool OverlayHideTimer::pending() const noexcept { return static_cast<bool>(state_->cancelTimer); }

}  // namespace auren
