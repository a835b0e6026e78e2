/*
 * Queues coroutines for one exclusive slot. A caller that finds the slot free takes it at once;
 * the others join a deque and await a pending result, which release resolves for the front waiter
 * and abandon fails on cancellation. The busy flag stays set while the slot passes on, so a
 * newcomer cannot overtake the queue.
 */
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperGate.hpp"

#include <stop_token>

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

const std::shared_ptr<NaturalVoiceHelperGate>& NaturalVoiceHelperGate::shared() {
    static const std::shared_ptr<NaturalVoiceHelperGate> gate = make();
    return gate;
}

std::shared_ptr<NaturalVoiceHelperGate> NaturalVoiceHelperGate::make() {
    return std::make_shared<NaturalVoiceHelperGate>(Private{});
}

Task<void> NaturalVoiceHelperGate::acquire() { return acquireIn(shared_from_this()); }

Task<void> NaturalVoiceHelperGate::acquireIn(std::shared_ptr<NaturalVoiceHelperGate> self) {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) throw CancellationError();
    if (!self->busy_) {
        self->busy_ = true;
        co_return;
    }
    auto made = makePending<void>();
    // The id lets abandon find this waiter later; once release has popped it, the search finds
    // nothing and the hand-over stands.
    const std::uint64_t id = ++self->nextWaiter_;
    self->waiting_.push_back(Waiter{id, std::move(made.first)});
    const std::weak_ptr<Executor> main = co_await currentExecutor();
    const std::weak_ptr<NaturalVoiceHelperGate> weak = self;
    // Runs on whichever thread cancels: only the waiter's executor touches
    // the gate.
    std::stop_callback onStop(token, [main, weak, id] {
        const auto executor = main.lock();
        if (!executor) return;
        executor->post([weak, id] {
            if (const auto gate = weak.lock()) gate->abandon(id);
        });
    });
    // Drops this frame's own reference before the wait, so a suspended waiter does not keep the
    // gate alive.
    self.reset();
    co_await std::move(made.second);
}

void NaturalVoiceHelperGate::release() {
    while (!waiting_.empty()) {
        Waiter next = std::move(waiting_.front());
        waiting_.pop_front();
        // A waiter whose task is gone cannot take the gate: the next one does.
        if (next.handOver.resolve()) return;
    }
    busy_ = false;
}

void NaturalVoiceHelperGate::abandon(std::uint64_t id) {
    for (auto waiter = waiting_.begin(); waiter != waiting_.end(); ++waiter) {
        if (waiter->id != id) continue;
        // Moved out first, because erase destroys the waiter that holds it.
        const Resolver<void> handOver = std::move(waiter->handOver);
        waiting_.erase(waiter);
        handOver.fail(std::make_exception_ptr(CancellationError()));
        return;
    }
}

}  // namespace auren
