#pragma once

#include <functional>
#include <memory>

#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

class DictationOverlay;
class Executor;
class TaskTimer;

// A delayed hide of a dictation overlay: it remembers the content token it
// was scheduled for and hides only if the overlay still shows that content,
// so it never hides what was shown meanwhile. One hide at a time: scheduling
// again (or destroying the timer) cancels the previous one. Waits on `timer`
// and acts on `main` (the GUI thread's executor, where the overlay lives).
class OverlayHideTimer {
public:
    struct Request {
        DictationOverlay& overlay;
        Executor& main;
        std::shared_ptr<TaskTimer> timer;
    };

    explicit OverlayHideTimer(Request request);
    ~OverlayHideTimer();
    OverlayHideTimer(const OverlayHideTimer&) = delete;
    OverlayHideTimer& operator=(const OverlayHideTimer&) = delete;

    // After `delay`, hides the overlay if its content token still equals
    // `token`, then calls `done` with the token (whether it hid or not).
    void schedule(int token, BootClock::duration delay, std::function<void(int token)> done = {});
    void cancel();
    bool pending() const noexcept;

private:
    struct State;

    DictationOverlay& overlay_;
    Executor& main_;
    const std::shared_ptr<TaskTimer> timer_;
    std::shared_ptr<State> state_;
};

}  // namespace auren
