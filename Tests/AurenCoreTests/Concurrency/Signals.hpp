#pragma once

#include <atomic>
#include <latch>
#include <memory>

namespace auren::testsupport {

// A one-shot signal that work on other threads raises and a test waits for.
// Held by std::shared_ptr so that work that outlives the test body can still
// raise it.
class Signal {
public:
    void raise() {
        if (!raised_.exchange(true)) latch_.count_down();
    }
    void wait() const { latch_.wait(); }
    bool isRaised() const { return latch_.try_wait(); }

private:
    std::atomic<bool> raised_{false};
    mutable std::latch latch_{1};
};

inline std::shared_ptr<Signal> makeSignal() { return std::make_shared<Signal>(); }

// Raises its signal when the last copy of the work holding it is destroyed:
// tells a test that detached work has ended for good.
class RaiseOnDestroy {
public:
    explicit RaiseOnDestroy(std::shared_ptr<Signal> signal) : signal_(std::move(signal)) {}
    ~RaiseOnDestroy() { signal_->raise(); }
    RaiseOnDestroy(const RaiseOnDestroy&) = delete;
    RaiseOnDestroy& operator=(const RaiseOnDestroy&) = delete;

private:
    std::shared_ptr<Signal> signal_;
};

inline std::shared_ptr<RaiseOnDestroy> raiseOnDestroy(std::shared_ptr<Signal> signal) {
    return std::make_shared<RaiseOnDestroy>(std::move(signal));
}

}  // namespace auren::testsupport
