#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

// Lets one natural-voice helper run at a time in the whole app: readings,
// the Reading pane's samples and the pronunciation sheet's all wait here,
// first come, first served. The gate is handed from one holder straight to
// the next waiter, never freed in between. Used on the main executor only;
// only a waiter's cancellation comes from elsewhere, and it merely posts the
// waiter's removal to the waiter's executor.
class NaturalVoiceHelperGate : public std::enable_shared_from_this<NaturalVoiceHelperGate> {
public:
    // The one gate every renderer of the app shares.
    static const std::shared_ptr<NaturalVoiceHelperGate>& shared();
    static std::shared_ptr<NaturalVoiceHelperGate> make();

    // Returns once the caller holds the gate. Throws CancellationError when
    // the awaiting task is cancelled before it gets it (at once, changing
    // nothing, when it is cancelled already). A waiter cancelled after the
    // gate was handed to it returns normally and holds the gate.
    Task<void> acquire();
    // Hands the gate to the oldest waiter, or frees it. Called exactly once
    // for every acquire() that returned.
    void release();

    bool isBusy() const noexcept { return busy_; }
    std::size_t waitingCount() const noexcept { return waiting_.size(); }

private:
    struct Private {};

public:
    explicit NaturalVoiceHelperGate(Private) {}

private:
    struct Waiter {
        std::uint64_t id = 0;
        Resolver<void> handOver;
    };

    static Task<void> acquireIn(std::shared_ptr<NaturalVoiceHelperGate> self);
    // Removes a cancelled waiter and fails its wait; nothing when the gate
    // was handed to it already.
    void abandon(std::uint64_t id);

    bool busy_ = false;
    std::deque<Waiter> waiting_;
    std::uint64_t nextWaiter_ = 0;
};

}  // namespace auren
