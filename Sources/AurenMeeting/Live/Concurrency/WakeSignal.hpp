#pragma once

#include <atomic>
#include <stop_token>

namespace auren {

// A wake-up for one waiting consumer that keeps at most one pending signal:
// signals sent while one is pending merge into it. Sending never blocks and
// costs a system call only when the pending flag goes up.
class WakeSignal {
public:
    void send() noexcept {
        if (pending_.exchange(1) == 0) pending_.notify_one();
    }

    // Waits for a signal and takes it. False when `token` was stopped first
    // (also when it was stopped before the call). A signal may be stale: the
    // waiter looks at what it waits for again.
    bool wait(std::stop_token token) {
        if (token.stop_requested()) return false;
        if (pending_.exchange(0) == 1) return true;
        // A stop raises the flag so that the wait below wakes; the flag left
        // up is one more stale signal for a later wait.
        std::stop_callback onStop(token, [this]() noexcept {
            pending_.store(1);
            pending_.notify_all();
        });
        for (;;) {
            pending_.wait(0);
            if (token.stop_requested()) return false;
            if (pending_.exchange(0) == 1) return true;
        }
    }

private:
    std::atomic<int> pending_{0};
};

}  // namespace auren
